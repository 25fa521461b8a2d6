#include "websocket/deck_socket.hpp"

#include <gtest/gtest.h>

#include <atomic>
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
#include "websocket/connect.hpp"
#include "websocket/loop_test.hpp"
#include "websocket/wire_frames_test.hpp"

namespace varek::websocket {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::bytes;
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
  // Called as the connection ends, before any write still waiting is told.
  std::function<void()> onEnd;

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
        [this](const error& why) {
          ended = why;
          if (onEnd) onEnd();
        });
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

const std::string closedOutcome = std::string(connectionClosed) + ";";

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
  EXPECT_EQ(late, closedOutcome);
}

// Every frame as the host must get it, write after write: FIN and the text
// opcode, the mask bit and a key drawn for this frame alone (the same
// payload twice goes under two keys), the shortest length form, the masked
// payload. A payload too large fails alone and leaves the connection as it
// was.
TEST(DeckSocket, WritesEachPayloadAsOneMaskedTextFrameInTheShortestForm) {
  const auto patterned = [](std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7);
    return s;
  };
  const std::string tooLarge(maxPayload + 1, 'x');
  const std::vector<std::vector<std::string>> writes{
      {tooLarge},
      {"\"abc\"", "", patterned(125), patterned(126), patterned(65'535), tooLarge,
       patterned(65'536), "last"},
      {std::string(maxPayload, 'y')},
      {"same payload"},
      {"same payload"},
  };
  std::vector<std::string> sent;
  std::size_t total = 0;
  for (const auto& w : writes)
    for (const auto& payload : w) {
      if (payload.size() > maxPayload) continue;
      sent.push_back(payload);
      total += (payload.size() < 126 ? 6 : payload.size() < 65'536 ? 8 : 14) + payload.size();
    }

  std::string hostSaw;
  hostScript host([&](peers::rawPeer& p) {
    if (auto got = p.readExactly(total)) hostSaw = *got;
    p.closeConnection();
  });
  plugin deck(host.peer->port());
  std::vector<std::string> told;
  for (const auto& w : writes)
    deck.socket->write(w, [&](std::vector<status> got) { told.push_back(outcomes(got)); });
  deck.run();
  host.finish();

  EXPECT_EQ(told, (std::vector<std::string>{"WebSocket payload too large;",
                                            "ok;ok;ok;ok;ok;WebSocket payload too large;ok;ok;",
                                            "ok;", "ok;", "ok;"}));
  const auto frames = testing::splitFrames(hostSaw);
  ASSERT_EQ(frames.size(), sent.size()) << "the bytes are whole masked frames";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::size_t length = sent[i].size();
    EXPECT_EQ(static_cast<unsigned char>(frames[i].header[0]), 0x81u) << i;
    EXPECT_EQ(frames[i].header.size(), length < 126 ? 6u : length < 65'536 ? 8u : 14u) << i;
    EXPECT_TRUE(frames[i].payload == sent[i]) << "frame " << i << " of " << length << " bytes";
    for (std::size_t j = 0; j < i; ++j)  // equal by chance once in 2^32
      EXPECT_NE(frames[i].key, frames[j].key) << i << " " << j;
  }
  EXPECT_EQ(frames.at(7).header.substr(0, 10),
            bytes({0x81, 0xFF, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(deck.ended);
  EXPECT_TRUE(deck.ended->isEndOfStream());
}

std::atomic<bool> randomFails{false};
status flakyRandom(std::span<std::byte> out) {
  if (randomFails) return error("random source failed");
  return platform::secureRandom(out);
}

TEST(DeckSocket, WritesNothingOfAFrameWhoseKeyCannotBeDrawn) {
  std::optional<std::string> hostSaw;
  hostScript host([&](peers::rawPeer& p) {
    if (auto got = p.readToEnd()) hostSaw = *got;
  });
  plugin deck(host.peer->port(), flakyRandom);
  std::string failed, after;
  randomFails = true;
  deck.socket->write({"x", "y"}, [&](std::vector<status> got) { failed = outcomes(got); });
  randomFails = false;
  deck.socket->write({"after"}, [&](std::vector<status> got) {
    after = outcomes(got);
    deck.socket->close();
  });
  deck.run();
  host.finish();

  EXPECT_EQ(failed, "random source failed;random source failed;");
  EXPECT_EQ(after, "ok;");
  ASSERT_TRUE(hostSaw) << "the host saw the end";
  const auto frames = testing::clientFrames(*hostSaw);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload, "after");
  EXPECT_FALSE(deck.ended) << "closed by the plugin: no end is told";
}

// Whatever the close frame carries comes back unchanged, the message in
// progress and what follows the close frame are never told, and the
// connection ends as the host ended the stream.
TEST(DeckSocket, AnswersAnEmptyPingAndEchoesTheCloseFrameThenEnds) {
  for (const std::string& payload :
       {bytes({0x03, 0xE8}), std::string(), bytes({0x03, 0xE9}) + "bye"}) {
    SCOPED_TRACE(::testing::Message() << "a close payload of " << payload.size() << " bytes");
    std::string hostSaw, afterClose = "(not ended)";
    hostScript host([&](peers::rawPeer& p) {
      (void)p.write(hostFrame(opcode::text, "partial", false) + hostFrame(opcode::ping, "") +
                    hostFrame(opcode::close, payload) + hostFrame(opcode::text, "never read"));
      if (auto got = p.readExactly(6 + 6 + payload.size())) hostSaw = *got;
      if (auto rest = p.readToEnd()) afterClose = *rest;
    });
    plugin deck(host.peer->port());
    deck.run();
    host.finish();

    EXPECT_TRUE(deck.messages.empty());
    ASSERT_TRUE(deck.ended);
    EXPECT_TRUE(deck.ended->isEndOfStream());
    const auto frames = testing::splitFrames(hostSaw);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].header.substr(0, 2), bytes({0x8A, 0x80}));
    EXPECT_EQ(frames[0].header.size(), 6u);
    EXPECT_EQ(static_cast<unsigned char>(frames[1].header[0]), 0x88u);
    EXPECT_EQ(frames[1].payload, payload);
    EXPECT_EQ(afterClose, "");
  }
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

// The plugin's own close: nothing more is read or written, what waits
// fails, closing again changes nothing, and no end is told.
TEST(DeckSocket, CloseEndsTheConnectionAtOnceAndTellsNoEnd) {
  std::optional<std::string> hostSaw;
  hostScript host([&](peers::rawPeer& p) {
    (void)p.write(hostFrame(opcode::text, "unread"));
    if (auto got = p.readToEnd()) hostSaw = *got;
  });
  plugin deck(host.peer->port());
  std::string queued, late;
  deck.start();
  deck.socket->write({"queued"}, [&](std::vector<status> got) { queued = outcomes(got); });
  deck.socket->close();
  deck.socket->close();
  deck.socket->write({"late"}, [&](std::vector<status> got) { late = outcomes(got); });
  EXPECT_EQ(late, closedOutcome) << "told at once";
  testing::runLoopUntil(deck.io, [] { return false; });
  host.finish();

  EXPECT_EQ(queued, closedOutcome);
  EXPECT_TRUE(deck.messages.empty());
  EXPECT_FALSE(deck.ended);
  EXPECT_TRUE(hostSaw) << "the host saw the end";
}

// A host that resets the connection, wherever the plugin stands: the end
// is told in the system's words, not as an end of the stream, and every
// write fails, those that wait as well as those after.
TEST(DeckSocket, AResetByTheHostEndsTheConnectionInTheSystemsWords) {
  struct row {
    const char* what;
    std::string sent;  // before the reset
    bool pluginWrites;
  };
  const row rows[] = {
      {"before anything", "", false},
      {"inside a frame", bytes({0x81, 0x05}) + "He", false},
      {"while the plugin's writes wait for the host", hostFrame(opcode::ping, "p"), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::promise<void> filled;
    auto plugged = filled.get_future();
    hostScript host([&](peers::rawPeer& p) {
      if (r.pluginWrites) plugged.wait_for(15s);
      if (!r.sent.empty()) (void)p.write(r.sent);
      p.resetConnection();
    });
    plugin deck(host.peer->port());
    std::vector<std::string> told;
    asio::steady_timer later(deck.io, 300ms);
    if (r.pluginWrites) {
      const std::string big(4 << 20, 'b');
      // More than the sockets' buffers hold: the first write never ends.
      for (int i = 0; i < 8; ++i)
        deck.socket->write({big}, [&](std::vector<status> got) { told.push_back(outcomes(got)); });
      later.async_wait([&](auto) { filled.set_value(); });
    }
    deck.run();
    host.finish();

    ASSERT_TRUE(deck.ended);
#ifdef _WIN32
    // Wine at times hands over a reset as the end of the stream, before
    // the host's bytes or after them; the connection ends all the same.
    const bool endMayComeAsEof = true;
#else
    const bool endMayComeAsEof = false;
#endif
    if (!endMayComeAsEof ||
        (!deck.ended->isEndOfStream() && deck.ended->text() != "unexpected EOF")) {
      EXPECT_FALSE(deck.ended->isEndOfStream());
      EXPECT_NE(deck.ended->text(), "");
      EXPECT_NE(deck.ended->text(), "unexpected EOF");
      EXPECT_NE(deck.ended->text(), connectionClosed);
    }
    EXPECT_TRUE(deck.messages.empty());
    EXPECT_EQ(told.size(), r.pluginWrites ? 8u : 0u) << "every write was told";
    for (const auto& outcome : told) EXPECT_NE(outcome, "ok;");
    std::string late;
    deck.socket->write({"late"}, [&](std::vector<status> got) { late = outcomes(got); });
    EXPECT_EQ(late, closedOutcome);
  }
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
// connection still ends, for the process must end soon after. The end is
// told before those failures, so that the program ends without a line for
// each of them.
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
  std::optional<std::size_t> toldAtTheEnd;
  deck.onEnd = [&] { toldAtTheEnd = told.size(); };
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
  EXPECT_EQ(told.back(), closedOutcome);
  EXPECT_EQ(toldAtTheEnd, std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace varek::websocket
