// The plugin's life on its Stream Deck connection: registration, the ways
// the connection can end, and what runs while no key is on screen.

#include "e2e_fixture.hpp"
#include "raw_peer.hpp"

namespace varek::e2e {
namespace {

using Connection = endToEnd;

TEST_F(Connection, RegistersFirstThenLeavesQuietlyOnAClose) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const auto request = deck->request();
  ASSERT_TRUE(request);
  EXPECT_NE(request->find("Host: 127.0.0.1:" + deck->portText() + "\r\n"), std::string::npos);
  EXPECT_EQ(deck->messages().at(0), R"({"event":"registerPlugin","uuid":"UUID-1"})");
  ASSERT_FALSE(deck->sendClose(1000, "bye", generous));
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
    auto raw = peers::rawPeer::listen();
    ASSERT_TRUE(raw.has_value());
    auto& host = **raw;
    pluginProcess p(host.portText(), "UUID-1", "registerPlugin");
    ASSERT_FALSE(host.accept());
    auto head = host.readUntil("\r\n\r\n");
    ASSERT_TRUE(head.has_value()) << r.name;
    ASSERT_FALSE(host.write(peers::rawPeer::switchingResponse(*head)));
    auto frameHead = host.readExactly(2);  // the registration, masked
    ASSERT_TRUE(frameHead.has_value());
    ASSERT_TRUE(host.readExactly(4 + (static_cast<unsigned char>((*frameHead)[1]) & 0x7f)));
    ASSERT_FALSE(host.write(r.bytes));
    host.closeConnection();
    EXPECT_EQ(p.waitForExit(generous), 0) << r.name;
    EXPECT_EQ(p.standardErrorLines(), std::vector<std::string>{r.line}) << r.name;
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
  EXPECT_EQ(counters().lastHeartbeatVersion, "0.1.2");
  EXPECT_EQ(counters().stateRequests, 0u);
  EXPECT_TRUE(received().empty());
  closeAndExpectQuietExit();
}

}  // namespace
}  // namespace varek::e2e
