// Our client against Boost.Beast's server, an independent implementation
// that refuses unmasked client frames and malformed handshakes.

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <future>

#include "websocket/client.hpp"
#include "ws_peer.hpp"

namespace varek::websocket {
namespace {

using peers::wsPeer;

// Gives each test its own server and a client that has finished the handshake with it. A failed
// assertion in SetUp keeps the test body from running, so the bodies can use both pointers
// unchecked. Members are destroyed in reverse order, so ws goes before peer.
class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = wsPeer::start();
    ASSERT_TRUE(started) << started.error().text();
    peer = std::move(*started);
    auto opened = newWS(peer->portText());
    ASSERT_TRUE(opened) << opened.error().text();
    ws = std::move(*opened);
    ASSERT_TRUE(peer->waitConnected());
  }
  std::unique_ptr<wsPeer> peer;
  std::unique_ptr<wsClient> ws;
};

TEST_F(Interop, ExchangesTextMessagesBothWays) {
  EXPECT_NE(peer->request().value_or("").find("Host: 127.0.0.1:" + peer->portText()),
            std::string::npos);

  boost::json::object registration;
  registration["uuid"] = "ABC";
  registration["event"] = "registerPlugin";
  ASSERT_TRUE(ws->sendJSON(registration));
  const std::string big(1 << 20, 'b');  // 64-bit length form
  ASSERT_TRUE(ws->writeFrame(opcode::text, big));
  ASSERT_TRUE(peer->waitMessages(2));
  // The keys were inserted as uuid, event but arrive as event, uuid, so the text sent does not
  // follow insertion order.
  EXPECT_EQ(peer->messages()[0], R"({"event":"registerPlugin","uuid":"ABC"})");
  EXPECT_EQ(peer->messages()[1], big);

  ASSERT_TRUE(peer->sendText("hello"));
  EXPECT_EQ(ws->readMessage().value_or("failed"), "hello");
  // Beast cuts long messages into frames of a few kilobytes each.
  std::string longText(100'000, '\0');
  for (std::size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(peer->sendText(longText));
  EXPECT_EQ(ws->readMessage().value_or("failed"), longText);
  // No end reason means that the server's session is still running and has not ended over anything
  // the client sent.
  EXPECT_FALSE(peer->endReason()) << *peer->endReason();
}

TEST_F(Interop, AnswersPingsWhileReading) {
  ASSERT_TRUE(peer->sendPing("ping one"));
  ASSERT_TRUE(peer->sendPing(""));
  // Pings are answered from within readMessage, so this text gives the read something to return
  // once it has passed both pings.
  ASSERT_TRUE(peer->sendText("after the pings"));
  EXPECT_EQ(ws->readMessage().value_or("failed"), "after the pings");
  ASSERT_TRUE(peer->waitPongs(2));
  EXPECT_EQ(peer->pongs(), (std::vector<std::string>{"ping one", ""}));
}

TEST_F(Interop, CompletesTheClosingHandshakeTheHostStarts) {
  // Reading and closing each need a thread of their own: the client answers the close frame while
  // it reads, and sendClose blocks until the connection is down.
  auto reading = std::async(std::launch::async, [this] { return ws->readMessage(); });
  // Beast's closing handshake ends when the client has answered and then
  // closed the TCP connection, as the owner does once reading has ended.
  auto closing = std::async(std::launch::async, [this] { return peer->sendClose(1000, "bye"); });
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto end = reading.get();
  ASSERT_FALSE(end);
  EXPECT_TRUE(end.error().isEndOfStream());
  // This has to come before closing.get(), which would otherwise wait for a connection that nobody
  // closes.
  ws->close();
  const auto closed = closing.get();
  EXPECT_TRUE(closed) << closed.error().text();
  // The client's answer repeats the host's code and reason.
  EXPECT_EQ(peer->closeReceived(), std::make_pair(std::uint16_t{1000}, std::string("bye")));
  ASSERT_TRUE(peer->waitEnded());
  EXPECT_EQ(peer->endReason(), "closed");
}

TEST_F(Interop, ClosingTheConnectionEndsTheHostsSession) {
  ws->close();
  ASSERT_TRUE(peer->waitEnded());
  // The client goes away without a closing handshake, so the session must end for some reason
  // other than "closed".
  EXPECT_NE(peer->endReason(), "closed");
  EXPECT_FALSE(ws->writeFrame(opcode::text, "too late"));
}

TEST_F(Interop, ReportsTheHostDroppingTheConnection) {
  peer->closeConnection();
  // A dropped connection reaches the reader as an end of stream, just like the host's closing
  // handshake.
  const auto end = ws->readMessage();
  ASSERT_FALSE(end);
  EXPECT_TRUE(end.error().isEndOfStream()) << end.error().text();
}

}  // namespace
}  // namespace varek::websocket
