#include "websocket/deck_socket.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>

#include "platform/random.hpp"
#include "raw_peer.hpp"
#include "websocket/client.hpp"
#include "websocket/loop_test.hpp"
#include "websocket/memory_stream_test.hpp"

namespace varek::websocket {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::hostFrame;

// The host's side: one connection, driven by a script on a thread of its
// own while the test's thread runs the loop.
struct hostScript {
  explicit hostScript(std::function<void(peers::rawPeer&)> script)
      : peer(*peers::rawPeer::listen()), thread([this, script = std::move(script)] {
          if (peer->accept()) script(*peer);
        }) {}
  ~hostScript() { finish(); }
  // What the script saw is read only once it is over.
  void finish() {
    if (thread.joinable()) thread.join();
  }
  std::unique_ptr<peers::rawPeer> peer;
  std::thread thread;
};

struct plugin {
  asio::io_context io;
  std::shared_ptr<deckSocket> socket;
  std::vector<std::string> messages;
  std::optional<error> ended;

  explicit plugin(std::uint16_t port, randomSource random = platform::secureRandom,
                  std::string_view received = {}) {
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    socket = deckSocket::over(std::move(s), random, received);
  }
  void start(std::function<void(plugin&, std::string)> onMessage = {}) {
    socket->start(
        [this, onMessage](std::string m) {
          messages.push_back(m);
          if (onMessage) onMessage(*this, std::move(m));
        },
        [this](const error& why) { ended = why; });
  }
  // Until the connection is over: a write that the host never took may
  // still be pending in the system then.
  void run(std::function<void(plugin&, std::string)> onMessage = {}) {
    start(std::move(onMessage));
    testing::runLoopUntil(io, [this] { return ended.has_value(); });
  }
};

std::string outcomes(const std::vector<status>& got) {
  std::string out;
  for (const auto& s : got) out += (s ? "ok" : s.error().text()) + ";";
  return out;
}

// A conversation: messages in pieces with a ping between them, a write of
// several frames with one too large, and the close frame answered as the
// last frame; the connection then takes nothing more.
TEST(DeckSocket, ReadsAnswersWritesAndClosesAsTheHostAsks) {
  std::string hostSaw;
  std::string afterClose;
  hostScript host([&](peers::rawPeer& p) {
    const std::string in = hostFrame(opcode::text, "hel", false) + hostFrame(opcode::ping, "p") +
                           hostFrame(opcode::continuation, "lo") + hostFrame(opcode::text, "two");
    for (std::size_t i = 0; i < in.size(); i += 3) (void)p.write(in.substr(i, 3));
    // The pong (2 + 4 + 1 bytes) and the two frames the plugin wrote.
    if (auto got = p.readExactly(7 + 2 * (6 + 3))) hostSaw = *got;
    (void)p.write(hostFrame(opcode::close,
                            "\x03\xe8"
                            "bye"));
    if (auto got = p.readExactly(6 + 5)) hostSaw += *got;
    if (auto rest = p.readToEnd()) afterClose = *rest;
  });
  plugin deck(host.peer->port());
  std::string written, late;
  deck.run([&](plugin& d, std::string message) {
    if (message != "two") return;
    d.socket->write({"one", std::string(maxPayload + 1, 'x'), "two"},
                    [&](std::vector<status> got) { written = outcomes(got); });
  });
  deck.socket->write({"late"}, [&](std::vector<status> got) { late = outcomes(got); });
  host.finish();

  EXPECT_EQ(deck.messages, (std::vector<std::string>{"hello", "two"}));
  EXPECT_EQ(written, "ok;WebSocket payload too large;ok;");
  const auto frames = testing::clientFrames(hostSaw);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].opcode, opcode::pong);
  EXPECT_EQ(frames[0].payload, "p");
  EXPECT_EQ(frames[1].payload, "one");
  EXPECT_EQ(frames[2].payload, "two");
  EXPECT_EQ(frames[3].opcode, opcode::close);
  EXPECT_EQ(frames[3].payload,
            "\x03\xe8"
            "bye");
  EXPECT_EQ(afterClose, "") << "nothing follows the answer to the close frame";
  ASSERT_TRUE(deck.ended);
  EXPECT_TRUE(deck.ended->isEndOfStream());
  EXPECT_EQ(late, std::string(connectionClosed) + ";");
}

TEST(DeckSocket, ActsOnTheBytesThatCameWithTheHandshakeAnswerFirst) {
  const std::string two = hostFrame(opcode::text, "two");
  std::string hostSaw;
  hostScript host([&](peers::rawPeer& p) {
    if (auto got = p.readExactly(6 + 1)) hostSaw = *got;
    (void)p.write(two.substr(3));
    p.closeConnection();
  });
  plugin deck(host.peer->port(), platform::secureRandom,
              hostFrame(opcode::ping, "r") + hostFrame(opcode::text, "one") + two.substr(0, 3));
  deck.start();
  EXPECT_TRUE(deck.messages.empty()) << "a message was told from within start";
  testing::runLoopUntil(deck.io, [&] { return deck.ended.has_value(); });
  host.finish();

  EXPECT_EQ(deck.messages, (std::vector<std::string>{"one", "two"}));
  const auto frames = testing::clientFrames(hostSaw);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, opcode::pong);
  EXPECT_EQ(frames[0].payload, "r");
  ASSERT_TRUE(deck.ended);
  EXPECT_TRUE(deck.ended->isEndOfStream());
}

// Pings that come while a write waits for the host to read: their answers
// follow the write under way, in the order of the pings, before the
// writes that wait behind it.
TEST(DeckSocket, AnswersPingsInTheirOrderRightBehindTheWriteUnderWay) {
  const std::string big(4 << 20, 'b');
  constexpr int writes = 8;
  std::promise<void> filled;
  auto plugged = filled.get_future();
  std::string hostSaw;
  hostScript host([&](peers::rawPeer& p) {
    plugged.wait_for(15s);
    (void)p.write(hostFrame(opcode::ping, "1") + hostFrame(opcode::ping, "2") +
                  hostFrame(opcode::ping, "3"));
    if (auto got = p.readExactly(writes * (14 + big.size()) + 3 * 7, 30s)) hostSaw = *got;
    p.closeConnection();
  });
  plugin deck(host.peer->port());
  // More than the sockets' buffers hold: a write is under way when the
  // pings come.
  for (int i = 0; i < writes; ++i) deck.socket->write({big}, [](std::vector<status>) {});
  asio::steady_timer later(deck.io, 300ms);
  later.async_wait([&](auto) { filled.set_value(); });
  deck.run();
  host.finish();

  std::string order;
  for (const auto& f : testing::clientFrames(hostSaw))
    order += f.opcode == opcode::pong ? f.payload : f.payload == big ? "b" : "?";
  ASSERT_EQ(order.size(), writes + 3u) << order;
  const auto pongs = order.find('1');
  ASSERT_NE(pongs, std::string::npos) << order;
  EXPECT_GT(pongs, 0u) << order;
  EXPECT_EQ(order, std::string(pongs, 'b') + "123" + std::string(writes - pongs, 'b'));
  ASSERT_TRUE(deck.ended);
  EXPECT_TRUE(deck.ended->isEndOfStream());
}

// A host that stops reading and then sends its close frame: the answer
// cannot go, what waits behind the write under way fails, and the
// connection still ends, for the process must end soon after.
TEST(DeckSocket, AHostThatStopsReadingStillEndsTheConnectionWhenItCloses) {
  std::promise<void> filled, over;
  auto plugged = filled.get_future();
  auto ended = over.get_future();
  hostScript host([&](peers::rawPeer& p) {
    plugged.wait_for(15s);
    (void)p.write(hostFrame(opcode::close, ""));
    // Reads nothing until the plugin's side is over; the close then ends
    // the write that the plugin's system still holds.
    ended.wait_for(20s);
    p.closeConnection();
  });
  plugin deck(host.peer->port());
  std::vector<std::string> told;
  const std::string big(4 << 20, 'b');
  // More than the sockets' buffers hold: the first write never ends.
  for (int i = 0; i < 8; ++i)
    deck.socket->write({big}, [&](std::vector<status> got) { told.push_back(outcomes(got)); });
  asio::steady_timer later(deck.io, 300ms);
  later.async_wait([&](auto) { filled.set_value(); });
  deck.run();
  over.set_value();
  host.finish();

  ASSERT_TRUE(deck.ended) << "the connection ended";
  EXPECT_TRUE(deck.ended->isEndOfStream());
  ASSERT_EQ(told.size(), 8u) << "every write was told";
  EXPECT_EQ(told.back(), std::string(connectionClosed) + ";");
}

}  // namespace
}  // namespace varek::websocket
