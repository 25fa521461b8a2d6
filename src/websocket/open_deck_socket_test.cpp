#include "websocket/open_deck_socket.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <future>

#include <boost/asio/ip/tcp.hpp>

#include "raw_peer.hpp"
#include "websocket/handshake.hpp"
#include "websocket/loop_test.hpp"

namespace varek::websocket {
namespace {

namespace asio = boost::asio;
using peers::rawPeer;
using namespace std::chrono_literals;

// Short limits keep failing cases quick; they are the production code paths
// all the same.
wsOptions quick() {
  wsOptions o;
  o.handshakeLimit = 2s;
  return o;
}

// What the host side saw of one handshake.
struct hostView {
  std::string request;
  std::optional<std::string> endedWith;  // bytes after the answer, once the client ended
  std::string failure;                   // the peer's own trouble, if any
};

// Serves one connection on its own thread: reads the request head, sends
// answer(request), then waits up to patience for the client to end the
// connection.
std::future<hostView> serve(rawPeer& peer, std::function<std::string(const std::string&)> answer,
                            bool waitForEnd = true,
                            std::chrono::milliseconds patience = rawPeer::defaultLimit) {
  return std::async(std::launch::async, [&peer, answer, waitForEnd, patience] {
    hostView seen;
    if (auto accepted = peer.accept(); !accepted)
      return seen.failure = accepted.error().text(), seen;
    auto request = peer.readUntil("\r\n\r\n");
    if (!request) return seen.failure = request.error().text(), seen;
    seen.request = *request;
    if (auto written = peer.write(answer(*request)); !written)
      return seen.failure = written.error().text(), seen;
    if (!waitForEnd) return seen;
    auto rest = peer.readToEnd(patience);
    if (rest)
      seen.endedWith = *rest;
    else
      seen.failure = rest.error().text();
    return seen;
  });
}

std::string accepting(const std::string& request) {
  return rawPeer::switchingResponse(request);
}

// The correct accept value for the request's key.
std::string acceptOf(const std::string& request) {
  const std::string response = rawPeer::switchingResponse(request);
  const std::string name = "Sec-WebSocket-Accept: ";
  const auto from = response.find(name) + name.size();
  return response.substr(from, response.find("\r\n", from) - from);
}

// The program's loop, which openDeckSocket runs itself and must leave
// with nothing pending.
struct loop {
  asio::io_context io;

  // The handlers that were left on the loop, once the connection made, if
  // any, is closed: none, or run() would run them (or wait for them).
  std::size_t leftBehind(const result<std::shared_ptr<deckSocket>>& opened) {
    if (opened) (*opened)->close();
    io.restart();
    return io.run();
  }
};

class OpenDeckSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = rawPeer::listen();
    ASSERT_TRUE(started) << started.error().text();
    peer = std::move(*started);
  }
  std::unique_ptr<rawPeer> peer;
  loop program;
};

TEST_F(OpenDeckSocket, SendsTheExactRequestWithAFreshKeyAndOpensOnAGoodAnswer) {
  std::string keys[2];
  for (auto& key : keys) {
    auto host = serve(*peer, accepting, false);
    auto ws = openDeckSocket(program.io, peer->portText(), quick());
    ASSERT_TRUE(ws) << ws.error().text();
    const auto seen = host.get();
    ASSERT_EQ(seen.failure, "");
    const std::string prefix = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + peer->portText() +
                               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: ";
    const std::string suffix = "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ASSERT_EQ(seen.request.substr(0, prefix.size()), prefix);
    key = seen.request.substr(prefix.size(), seen.request.size() - prefix.size() - suffix.size());
    EXPECT_EQ(seen.request.substr(prefix.size() + key.size()), suffix);
    EXPECT_EQ(key.size(), 24u);
    EXPECT_EQ(key.substr(22), "==");
    EXPECT_EQ(program.leftBehind(ws), 0u);
    peer->closeConnection();
  }
  EXPECT_NE(keys[0], keys[1]);
}

// The answer and the first frame in one write: they come in one read, and
// the frame is the first message.
TEST_F(OpenDeckSocket, KeepsTheHostsFirstFrameThatCameWithTheAnswer) {
  auto host = serve(
      *peer, [](const std::string& r) { return accepting(r) + "\x81\x05Hello"; }, false);
  auto ws = openDeckSocket(program.io, peer->portText(), quick());
  ASSERT_TRUE(ws) << ws.error().text();
  EXPECT_EQ(host.get().failure, "");
  std::vector<std::string> messages;
  (*ws)->start([&](std::string m) { messages.push_back(std::move(m)); }, [](const error&) {});
  testing::runLoopUntil(program.io, [&] { return !messages.empty(); });
  EXPECT_EQ(messages, std::vector<std::string>{"Hello"});
  (*ws)->close();
}

TEST_F(OpenDeckSocket, ReadsTheHeadersByTheLenientRules) {
  const std::string ok = "HTTP/1.1 101 Switching Protocols\r\n";
  const std::string validationFailed = "Stream Deck WebSocket handshake validation failed";
  auto swapCase = [](std::string s) {
    for (char& c : s) {
      if (std::isupper(static_cast<unsigned char>(c)))
        c = static_cast<char>(std::tolower(c));
      else if (std::islower(static_cast<unsigned char>(c)))
        c = static_cast<char>(std::toupper(c));
    }
    return s;
  };
  struct row {
    const char* what;
    std::function<std::string(const std::string&)> answer;
    std::string error;  // empty: the handshake succeeds
  };
  const row rows[] = {
      {"capitals and blanks around name and value",
       [&](const std::string& r) {
         return ok + "SEC-WEBSOCKET-ACCEPT  :  " + acceptOf(r) + " \t\r\n\r\n";
       },
       ""},
      {"lines ended by a line feed alone",
       [&](const std::string& r) {
         return "HTTP/1.1 101 Switching Protocols\nUpgrade: websocket\nSec-WebSocket-Accept: " +
                acceptOf(r) + "\n\n";
       },
       ""},
      {"lines without a colon or starting with one do not end the headers",
       [&](const std::string& r) {
         return ok + "no colon\r\n: leading colon\r\nSec-WebSocket-Accept: " + acceptOf(r) +
                "\r\n\r\n";
       },
       ""},
      {"the last of two accept headers counts (right)",
       [&](const std::string& r) {
         return ok + "Sec-WebSocket-Accept: wrong\r\nSec-WebSocket-Accept: " + acceptOf(r) +
                "\r\n\r\n";
       },
       ""},
      {"the last of two accept headers counts (wrong)",
       [&](const std::string& r) {
         return ok + "Sec-WebSocket-Accept: " + acceptOf(r) + "\r\nSec-WebSocket-Accept: x\r\n\r\n";
       },
       validationFailed},
      {"accept differing only in letter case",
       [&](const std::string& r) {
         return ok + "Sec-WebSocket-Accept: " + swapCase(acceptOf(r)) + "\r\n\r\n";
       },
       validationFailed},
      {"no accept header", [&](const std::string&) { return ok + "Upgrade: websocket\r\n\r\n"; },
       validationFailed},
      {"status line without a space after 101",
       [&](const std::string& r) {
         return "HTTP/1.1 101\r\nSec-WebSocket-Accept: " + acceptOf(r) + "\r\n\r\n";
       },
       "Stream Deck WebSocket handshake failed: HTTP/1.1 101"},
      {"another status", [](const std::string&) { return "HTTP/1.1 400 Bad Request\r\n\r\n"; },
       "Stream Deck WebSocket handshake failed: HTTP/1.1 400 Bad Request"},
      {"empty status line", [](const std::string&) { return "\r\n"; },
       "Stream Deck WebSocket handshake failed: "},
      {"response head without end",
       [&](const std::string&) { return ok + "X-Filler: " + std::string(70'000, 'f'); },
       "Stream Deck WebSocket handshake response too large"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto host = serve(*peer, r.answer, !r.error.empty());
    auto ws = openDeckSocket(program.io, peer->portText(), quick());
    if (r.error.empty()) {
      EXPECT_TRUE(ws) << ws.error().text();
      EXPECT_EQ(host.get().failure, "");
      EXPECT_EQ(program.leftBehind(ws), 0u);
      peer->closeConnection();
      continue;
    }
    ASSERT_FALSE(ws);
    EXPECT_EQ(ws.error().text(), r.error);
    const auto seen = host.get();
    EXPECT_TRUE(seen.endedWith) << "the client left the connection open; " << seen.failure;
    EXPECT_EQ(program.leftBehind(ws), 0u);
  }
}

TEST_F(OpenDeckSocket, ReportsTheEndOfTheStreamBeforeTheHeadersEnd) {
  const std::string answers[] = {
      "",
      "HTTP/1.1 101 Switching Protocols",
      "HTTP/1.1 101 Switching Protocols\r\n",
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nSec-WebSocket-Acc",
  };
  for (const auto& answer : answers) {
    auto host = std::async(std::launch::async, [&] {
      bool ok = peer->accept() && peer->readUntil("\r\n\r\n") && peer->write(answer);
      peer->closeConnection();
      return ok;
    });
    auto ws = openDeckSocket(program.io, peer->portText(), quick());
    EXPECT_TRUE(host.get());
    ASSERT_FALSE(ws) << answer;
    EXPECT_TRUE(ws.error().isEndOfStream()) << answer << ": " << ws.error().text();
    EXPECT_EQ(ws.error().text(), "EOF");
    EXPECT_EQ(program.leftBehind(ws), 0u);
  }
}

// The host waits for the end for less than the default limit: a client
// that held on for that long would leave it waiting in vain.
TEST_F(OpenDeckSocket, GivesUpOnAHostThatNeverAnswersWithinTheHandshakeLimit) {
  auto host = serve(
      *peer, [](const std::string&) { return std::string(); }, true, 5s);
  wsOptions o;
  o.handshakeLimit = 300ms;
  auto ws = openDeckSocket(program.io, peer->portText(), o);
  ASSERT_FALSE(ws);
  EXPECT_EQ(ws.error().text(), "Stream Deck WebSocket handshake timed out");
  const auto seen = host.get();
  EXPECT_TRUE(seen.endedWith) << "the connection was left open; " << seen.failure;
  EXPECT_EQ(program.leftBehind(ws), 0u);
}

TEST_F(OpenDeckSocket, ClosesTheConnectionWhenTheRandomSourceFails) {
  auto host = std::async(std::launch::async, [&] {
    if (!peer->accept()) return false;
    return peer->readToEnd().value_or("not ended") == "";
  });
  wsOptions o = quick();
  o.random = [](std::span<std::byte>) -> status { return error("no randomness"); };
  auto ws = openDeckSocket(program.io, peer->portText(), o);
  ASSERT_FALSE(ws);
  EXPECT_EQ(ws.error().text(), "no randomness");
  EXPECT_TRUE(host.get());
  EXPECT_EQ(program.leftBehind(ws), 0u);
}

TEST_F(OpenDeckSocket, TakesThePortTextAsPassed) {
  auto host = serve(*peer, accepting, false);
  const std::string padded = "00" + peer->portText();
  auto ws = openDeckSocket(program.io, padded, quick());
  ASSERT_TRUE(ws) << ws.error().text();
  EXPECT_NE(host.get().request.find("\r\nHost: 127.0.0.1:" + padded + "\r\n"), std::string::npos);
  EXPECT_EQ(program.leftBehind(ws), 0u);
}

TEST(OpenDeckSocketConnect, FailsCleanlyOnPortsThatCannotBeReached) {
  loop program;
  for (std::string_view port : {"-1", "99999", "65536", "", "http"}) {
    auto ws = openDeckSocket(program.io, port, quick());
    ASSERT_FALSE(ws) << port;
    EXPECT_EQ(ws.error().text(),
              "dial tcp: address 127.0.0.1:" + std::string(port) + ": invalid port");
    EXPECT_EQ(program.leftBehind(ws), 0u);
  }

  // A port that nobody listens on any more.
  std::string closedPort;
  {
    auto peer = rawPeer::listen();
    ASSERT_TRUE(peer);
    closedPort = (*peer)->portText();
  }
  auto refused = openDeckSocket(program.io, closedPort, quick());
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().isEndOfStream());
  EXPECT_NE(refused.error().text(), "");
  EXPECT_EQ(program.leftBehind(refused), 0u);
}

TEST(OpenDeckSocketConnect, GivesUpOnAConnectionNotMadeInTime) {
  auto peer = rawPeer::listen(0);
  ASSERT_TRUE(peer);
  // Takes the one place in the queue: the next attempt goes unanswered.
  asio::io_context elsewhere;
  asio::ip::tcp::socket filler(elsewhere);
  boost::system::error_code ec;
  filler.connect({asio::ip::address_v4::loopback(), (*peer)->port()}, ec);
  ASSERT_FALSE(ec) << ec.message();
  loop program;
  wsOptions o;  // a connection made after all would wait out the 10-second handshake limit
  o.connectLimit = 300ms;
  auto ws = openDeckSocket(program.io, (*peer)->portText(), o);
  ASSERT_FALSE(ws);
  EXPECT_NE(ws.error().text(), "Stream Deck WebSocket handshake timed out")
      << "the connection was made after all";
  EXPECT_EQ(ws.error().text(), boost::system::error_code(asio::error::timed_out).message());
  EXPECT_EQ(program.leftBehind(ws), 0u);
}

}  // namespace
}  // namespace varek::websocket
