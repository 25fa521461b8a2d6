// The plugin's life on its Stream Deck connection: registration, the ways
// the connection can end, and what runs while no key is on screen.

#include "e2e_fixture.hpp"
#include "raw_peer.hpp"
#include "varek/version.hpp"
#include "websocket/frame.hpp"
#include "websocket/wire_frames_test.hpp"

namespace varek::e2e {
namespace {

using Connection = endToEnd;

struct rawRun {
  std::unique_ptr<peers::rawPeer> host;
  std::unique_ptr<pluginProcess> plugin;
};

// The plugin started against a raw host, which takes its connection and
// answers its handshake.
void startOnARawHost(rawRun& run) {
  auto raw = peers::rawPeer::listen();
  ASSERT_TRUE(raw.has_value());
  run.host = std::move(*raw);
  run.plugin = std::make_unique<pluginProcess>(run.host->portText(), "UUID-1", "registerPlugin");
  ASSERT_TRUE(run.host->accept());
  auto head = run.host->readUntil("\r\n\r\n");
  ASSERT_TRUE(head.has_value());
  ASSERT_TRUE(run.host->write(peers::rawPeer::switchingResponse(*head)));
}

TEST_F(Connection, RegistersFirstThenLeavesQuietlyOnAClose) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const auto request = deck->request();
  ASSERT_TRUE(request);
  EXPECT_NE(request->find("Host: 127.0.0.1:" + deck->portText() + "\r\n"), std::string::npos);
  EXPECT_EQ(deck->messages().at(0), R"({"event":"registerPlugin","uuid":"UUID-1"})");
  ASSERT_TRUE(deck->sendClose(1000, "bye", generous));
  const auto answer = deck->closeReceived();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->first, 1000);
  EXPECT_EQ(answer->second, "bye");
  EXPECT_EQ(plugin->waitForExit(generous), 0);
  EXPECT_EQ(plugin->standardError(), "");
}

TEST_F(Connection, ACleanEndWithoutACloseFrameIsQuietToo) {
  ASSERT_NO_FATAL_FAILURE(launch());
  deck->closeConnection();
  EXPECT_EQ(plugin->waitForExit(generous), 0);
  EXPECT_EQ(plugin->standardError(), "");
}

TEST_F(Connection, ARefusedConnectionEndsWithStatus3AndTheError) {
  std::string port;
  {
    auto closed = peers::rawPeer::listen();
    ASSERT_TRUE(closed.has_value());
    port = (*closed)->portText();
  }  // nothing listens there any more
  pluginProcess p(port, "UUID-1", "registerPlugin");
  EXPECT_EQ(p.waitForExit(generous), 3);
  const auto lines = p.standardErrorLines();
  ASSERT_EQ(lines.size(), 1u) << p.standardError();
  EXPECT_FALSE(lines[0].empty());
}

// Stream Deck sends bytes that break the framing: the plugin says why on one
// line and still ends with status 0.
TEST_F(Connection, ABrokenStreamIsReportedOnOneLine) {
  struct row {
    std::string name;
    std::string bytes;
    std::string line;
  };
  const std::string tooLong{"\x81\x7f\x00\x00\x00\x00\x01\x00\x00\x01", 10};
  const row rows[] = {
      {"a frame above the limit", tooLong,
       "Stream Deck socket closed: WebSocket payload too large"},
      {"the stream ends inside a payload",
       std::string("\x81\x0a"
                   "abc"),
       "Stream Deck socket closed: unexpected EOF"},
  };
  for (const auto& r : rows) {
    rawRun run;
    ASSERT_NO_FATAL_FAILURE(startOnARawHost(run)) << r.name;
    auto& host = *run.host;
    auto& p = *run.plugin;
    auto frameHead = host.readExactly(2);  // the registration, masked
    ASSERT_TRUE(frameHead.has_value());
    ASSERT_TRUE(host.readExactly(4 + (static_cast<unsigned char>((*frameHead)[1]) & 0x7f)));
    ASSERT_TRUE(host.write(r.bytes));
    host.closeConnection();
    EXPECT_EQ(p.waitForExit(generous), 0) << r.name;
    EXPECT_EQ(p.standardErrorLines(), std::vector<std::string>{r.line}) << r.name;
  }
}

// A host that crashes resets the connection while the plugin still has
// titles to write: every write after the first failure fails at once, and
// the plugin ends instead of answering what was left in its buffers.
TEST_F(Connection, AResetWhileTitlesAreWrittenEndsThePlugin) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  struct row {
    std::string name;
    bool closeFirst;
  };
  const row rows[] = {{"a reset during a refresh of 300 keys", false},
                      {"a close frame, then a reset", true}};
  constexpr int keys = 300;
  for (const auto& r : rows) {
    rawRun run;
    ASSERT_NO_FATAL_FAILURE(startOnARawHost(run)) << r.name;
    auto& host = *run.host;
    auto& p = *run.plugin;
    std::string appear;
    for (int i = 0; i < keys; ++i)
      appear += websocket::testing::hostFrame(
          websocket::opcode::text,
          R"({"event":"willAppear","action":"com.varek.cad.connection","context":"K)" +
              std::to_string(i) + R"("})");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.write(appear));
    // Titles are flowing before the host goes away.
    ASSERT_TRUE(host.readExactly(64 * 1024)) << r.name << ": " << p.standardError();
    if (r.closeFirst) {
      ASSERT_TRUE(host.write(
          websocket::testing::hostFrame(websocket::opcode::close, std::string("\x03\xe8", 2))));
    }
    host.resetConnection();
    EXPECT_EQ(p.waitForExit(generous), 0) << r.name;
    // One line for each title of the refreshes under way, none for the
    // events still buffered: a title for each key's appearance, and one for
    // each key and tick of the ticker while this ran, counting a tick whose
    // refresh was still going as the keys appeared (it titles those that had
    // appeared by then). A slow machine fits more than one tick in.
    const auto ticks = (std::chrono::steady_clock::now() - start) / 1200ms + 2;
    const auto lines = p.standardErrorLines();
    EXPECT_LE(lines.size(), keys * (1 + static_cast<std::size_t>(ticks)) + 2) << r.name;
    for (const auto& line : lines)
      EXPECT_TRUE(line.starts_with("Stream Deck send failed: ") ||
                  line.starts_with("Stream Deck socket closed: "))
          << r.name << ": " << line;
  }
}

TEST_F(Connection, WithNoKeyVisibleOnlyHeartbeatsReachTheCompanion) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  const auto start = std::chrono::steady_clock::now();
  // One heartbeat at start-up, then one every 2 s: the third cannot come
  // before two periods have passed. (A busy machine may make it late, so
  // only the early side is checked.)
  ASSERT_TRUE(eventually([&] { return counters().heartbeats >= 3; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3500ms);
  EXPECT_EQ(counters().lastHeartbeatVersion, version);
  EXPECT_EQ(counters().stateRequests, 0u);
  EXPECT_TRUE(received().empty());
  closeAndExpectQuietExit();
}

// The host leaves while an action hangs at the companion: the plugin ends
// at once, without waiting for the action's 5 s deadline.
TEST_F(Connection, TheEndDoesNotWaitForAHungCall) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  sim::misbehaviour hanging;
  hanging.only = sim::route::actions;
  hanging.hang = true;
  misbehave(hanging);
  ASSERT_NO_FATAL_FAILURE(launch());
  send("keyDown", "A", "com.varek.cad.unit-activity");
  // The press reads the state, then its action goes out and hangs.
  ASSERT_TRUE(eventually([&] { return counters().stateRequests >= 1; }));
  std::this_thread::sleep_for(300ms);
  deck->closeConnection();
  EXPECT_EQ(plugin->waitForExit(3s), 0) << "the plugin waited for the hung action";
  EXPECT_EQ(count("showOk", "A") + count("showAlert", "A"), 0u);
}

}  // namespace
}  // namespace varek::e2e
