// A Stream Deck host that stops reading while many keys refresh: the
// plugin's writes to it wait, and nothing on the companion's side waits
// with them.

#include "e2e_fixture.hpp"
#include "raw_peer.hpp"
#include "websocket/frame.hpp"
#include "websocket/wire_frames_test.hpp"

namespace varek::e2e {
namespace {

using SlowHost = endToEnd;

TEST_F(SlowHost, AHostThatStopsReadingHoldsUpNoHeartbeatAndNoDeadline) {
  constexpr int keys = 300;
  deckOptions.receiveBufferBytes = 4096;
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  sim::misbehaviour hangingActions;
  hangingActions.only = sim::route::actions;
  hangingActions.hang = true;
  misbehave(hangingActions);
  ASSERT_NO_FATAL_FAILURE(launch());

  deck->pauseReading();
  for (int i = 0; i < keys; ++i)
    send("willAppear", keyContext(i), "com.varek.cad.unit-status",
         R"({"status":"out_of_service"})");
  // A few refreshes of 300 titles fill the small window and the buffers
  // behind it; from then on every write waits for the host.
  std::this_thread::sleep_for(3s);
  const auto heartbeatsBefore = counters().heartbeats;
  const auto stalledAt = std::chrono::steady_clock::now();

  // The press's action gets no answer: its 5 s deadline must still end it.
  send("keyDown", "K0", "com.varek.cad.unit-status");
  const auto deadlineLine = [&] {
    const auto lines = plugin->standardErrorLines();
    return lines.size() == 1 && lines[0].starts_with("VAREK action failed: ") &&
           lines[0].ends_with("deadline of 5 s passed");
  };
  EXPECT_TRUE(eventually(deadlineLine, 12s)) << plugin->standardError();

  // Heartbeats keep their 2 s period meanwhile.
  std::this_thread::sleep_until(stalledAt + 14s);
  const auto heartbeats = counters().heartbeats - heartbeatsBefore;
  EXPECT_GE(heartbeats, 5u) << "heartbeats in 14 s while the host did not read";

  // The host reads again and gets the titles and the press's mark.
  const auto messagesBefore = deck->messageCount();
  deck->resumeReading();
  EXPECT_TRUE(eventually([&] { return count("showAlert", "K0") == 1; }, 20s));
  EXPECT_TRUE(eventually([&] { return deck->messageCount() > messagesBefore + keys; }, 20s));
  ASSERT_TRUE(deck->sendClose(1000, "", generous));
  EXPECT_EQ(plugin->waitForExit(generous), 0);
  EXPECT_TRUE(deadlineLine()) << plugin->standardError();
}

// A host that stops reading and then closes: the plugin's answer to the
// close cannot go, and the process ends all the same, soon and quietly,
// without a line for each message that was still waiting.
TEST_F(SlowHost, ACloseFromAHostThatStoppedReadingEndsThePluginQuietly) {
  constexpr int keys = 300;
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  auto listening = peers::rawPeer::listen(-1, 4096);
  ASSERT_TRUE(listening.has_value());
  auto& host = **listening;
  pluginProcess p(host.portText(), "UUID-1", "registerPlugin");
  ASSERT_TRUE(host.accept());
  const auto head = host.readUntil("\r\n\r\n");
  ASSERT_TRUE(head.has_value());
  ASSERT_TRUE(host.write(peers::rawPeer::switchingResponse(*head)));
  // Long contexts, so that a few refreshes fill the small window and the
  // plugin's send buffer behind it.
  std::string appear;
  for (int i = 0; i < keys; ++i)
    appear += websocket::testing::hostFrame(
        websocket::opcode::text,
        R"({"event":"willAppear","action":"com.varek.cad.connection","context":"K)" +
            std::to_string(i) + std::string(4000, 'x') + R"("})");
  ASSERT_TRUE(host.write(appear));
  std::this_thread::sleep_for(6s);
  ASSERT_TRUE(host.write(
      websocket::testing::hostFrame(websocket::opcode::close, std::string("\x03\xe8", 2))));
  EXPECT_EQ(p.waitForExit(generous), 0);
  EXPECT_EQ(p.standardError(), "");
}

}  // namespace
}  // namespace varek::e2e
