// Our client against Boost.Beast's server, an independent implementation
// that refuses unmasked client frames and malformed handshakes.

#include <gtest/gtest.h>

#include <future>

#include "websocket/loop_test.hpp"
#include "websocket/open_deck_socket.hpp"
#include "ws_peer.hpp"

namespace varek::websocket {
namespace {

using peers::wsPeer;

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = wsPeer::start();
    ASSERT_TRUE(started) << started.error().text();
    peer = std::move(*started);
    auto opened = openDeckSocket(io, peer->portText());
    ASSERT_TRUE(opened) << opened.error().text();
    ws = std::move(*opened);
    ASSERT_TRUE(peer->waitConnected());
    ws->start([this](std::string m) { messages.push_back(std::move(m)); },
              [this](const error& why) { ended = why; });
  }
  void TearDown() override {
    if (ws) ws->close();
  }

  // Runs the loop until done() holds; whether it came to hold.
  bool runUntil(const std::function<bool()>& done) { return testing::runLoopUntil(io, done); }
  // Writes payloads in one write and runs the loop until it is over; the
  // outcomes, "ok" or the error, joined by ';'.
  std::string write(std::vector<std::string> payloads) {
    std::optional<std::string> told;
    ws->write(std::move(payloads), [&](std::vector<status> got) {
      told.emplace();
      for (const auto& s : got) *told += (s ? "ok" : s.error().text()) + ";";
    });
    runUntil([&] { return told.has_value(); });
    return told.value_or("not told");
  }

  boost::asio::io_context io;
  std::unique_ptr<wsPeer> peer;
  std::shared_ptr<deckSocket> ws;
  std::vector<std::string> messages;
  std::optional<error> ended;
};

TEST_F(Interop, ExchangesTextMessagesBothWays) {
  EXPECT_NE(peer->request().value_or("").find("Host: 127.0.0.1:" + peer->portText()),
            std::string::npos);

  const std::string registration = R"({"event":"registerPlugin","uuid":"ABC"})";
  const std::string big(1 << 20, 'b');  // 64-bit length form
  EXPECT_EQ(write({registration}), "ok;");
  EXPECT_EQ(write({big, "", "third"}), "ok;ok;ok;");
  ASSERT_TRUE(peer->waitMessages(4));
  EXPECT_EQ(peer->messages()[0], registration);
  EXPECT_EQ(peer->messages()[1], big);
  EXPECT_EQ(peer->messages()[2], "");
  EXPECT_EQ(peer->messages()[3], "third");

  ASSERT_TRUE(peer->sendText("hello"));
  // Beast cuts long messages into frames of a few kilobytes each.
  std::string longText(100'000, '\0');
  for (std::size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(peer->sendText(longText));
  ASSERT_TRUE(runUntil([&] { return messages.size() >= 2; }));
  EXPECT_EQ(messages[0], "hello");
  EXPECT_TRUE(messages[1] == longText);
  EXPECT_FALSE(peer->endReason()) << *peer->endReason();
  EXPECT_FALSE(ended);
}

TEST_F(Interop, AnswersPingsWhileReading) {
  ASSERT_TRUE(peer->sendPing("ping one"));
  ASSERT_TRUE(peer->sendPing(""));
  ASSERT_TRUE(peer->sendText("after the pings"));
  ASSERT_TRUE(runUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, std::vector<std::string>{"after the pings"});
  // The answers leave as the loop runs on.
  ASSERT_TRUE(runUntil([&] { return peer->pongs().size() >= 2; }));
  EXPECT_EQ(peer->pongs(), (std::vector<std::string>{"ping one", ""}));
}

// Pings that come while writes wait: each answer goes between two writes,
// never into the frames of one, and the writes keep their order. Beast
// refuses a frame cut into.
TEST_F(Interop, AnswersGoBetweenWritesAndNeverIntoOne) {
  static const std::size_t sizes[] = {3, 200, 5'000, 70'000};
  std::vector<std::string> sent;
  std::size_t told = 0;
  for (int i = 0; i < 40; ++i) {
    std::vector<std::string> batch;
    for (int j = 0; j < 3; ++j)
      batch.push_back(std::to_string(i) + "." + std::to_string(j) + ":" +
                      std::string(sizes[(i + j) % 4], static_cast<char>('a' + j)));
    sent.insert(sent.end(), batch.begin(), batch.end());
    ws->write(std::move(batch), [&](std::vector<status> got) {
      for (const auto& s : got) EXPECT_TRUE(s) << s.error().text();
      ++told;
    });
  }
  auto pinging = std::async(std::launch::async, [this] {
    for (int i = 0; i < 20; ++i)
      if (!peer->sendPing("ping " + std::to_string(i))) return false;
    return true;
  });
  ASSERT_TRUE(runUntil([&] { return told == 40 && peer->pongs().size() >= 20; }));
  EXPECT_TRUE(pinging.get());
  ASSERT_TRUE(peer->waitMessages(sent.size()));
  EXPECT_TRUE(peer->messages() == sent) << "the messages came whole and in order";
  std::vector<std::string> pings;
  for (int i = 0; i < 20; ++i) pings.push_back("ping " + std::to_string(i));
  EXPECT_EQ(peer->pongs(), pings);
  EXPECT_FALSE(peer->endReason()) << *peer->endReason();
}

TEST_F(Interop, CompletesTheClosingHandshakeTheHostStarts) {
  // Beast's closing handshake ends when the client has answered and then
  // closed the TCP connection, which the connection does once the answer
  // is out.
  auto closing = std::async(std::launch::async, [this] { return peer->sendClose(1000, "bye"); });
  ASSERT_TRUE(runUntil([&] { return ended.has_value(); }));
  EXPECT_TRUE(ended->isEndOfStream()) << ended->text();
  const auto closed = closing.get();
  EXPECT_TRUE(closed) << closed.error().text();
  EXPECT_EQ(peer->closeReceived(), std::make_pair(std::uint16_t{1000}, std::string("bye")));
  ASSERT_TRUE(peer->waitEnded());
  EXPECT_EQ(peer->endReason(), "closed");
}

TEST_F(Interop, ClosingTheConnectionEndsTheHostsSession) {
  ws->close();
  ASSERT_TRUE(peer->waitEnded());
  EXPECT_NE(peer->endReason(), "closed");
  EXPECT_EQ(write({"too late"}), std::string(connectionClosed) + ";");
}

TEST_F(Interop, ReportsTheHostDroppingTheConnection) {
  peer->closeConnection();
  ASSERT_TRUE(runUntil([&] { return ended.has_value(); }));
  EXPECT_TRUE(ended->isEndOfStream()) << ended->text();
}

}  // namespace
}  // namespace varek::websocket
