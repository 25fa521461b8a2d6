// Many threads on one connection. Run under ThreadSanitizer by the tsan preset.

#include <gtest/gtest.h>

#include <atomic>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <future>
#include <map>
#include <thread>

#include "raw_peer.hpp"
#include "websocket/client.hpp"
#include "ws_peer.hpp"

namespace varek::websocket {
namespace {

using namespace std::chrono_literals;

// The text of message seq from writer; sizes vary so that frames use every
// length form and writes are cut into pieces by the socket.
boost::json::object messageOf(int writer, int seq) {
  static const std::size_t sizes[] = {3, 200, 5'000, 70'000};
  boost::json::object o;
  o["writer"] = writer;
  o["seq"] = seq;
  o["pad"] = std::string(sizes[(writer + seq) % 4], static_cast<char>('a' + writer));
  return o;
}

TEST(Concurrency, FramesFromManyWritersAndTheReadersPongsNeverInterleave) {
  auto started = peers::wsPeer::start();
  ASSERT_TRUE(started) << started.error().text();
  auto& peer = **started;
  auto opened = newWS(peer.portText());
  ASSERT_TRUE(opened) << opened.error().text();
  auto& ws = **opened;
  ASSERT_TRUE(peer.waitConnected());

  // The reader answers the host's pings with pongs of its own while the
  // writers send; the host's close ends it.
  auto reader = std::async(std::launch::async, [&] {
    for (;;) {
      auto message = ws.readMessage();
      if (!message) return message.error();
    }
  });

  constexpr int writers = 8, perWriter = 60;
  std::vector<std::future<status>> sending;
  for (int w = 0; w < writers; ++w)
    sending.push_back(std::async(std::launch::async, [&ws, w]() -> status {
      for (int seq = 0; seq < perWriter; ++seq)
        if (auto done = ws.sendJSON(messageOf(w, seq)); !done) return done;
      return {};
    }));
  constexpr int pings = 20;
  for (int i = 0; i < pings; ++i) ASSERT_TRUE(peer.sendPing("ping " + std::to_string(i)));
  for (auto& s : sending) {
    const auto outcome = s.get();
    EXPECT_TRUE(outcome) << outcome.error().text();
  }

  // Beast refuses anything that is not a whole, masked frame; any mixing of
  // two frames would end its session or garble a message.
  ASSERT_TRUE(peer.waitMessages(writers * perWriter, 60s)) << peer.endReason().value_or("");
  std::map<int, int> nextSeq;
  for (const auto& text : peer.messages()) {
    const auto v = boost::json::parse(text);
    const int w = static_cast<int>(v.at("writer").as_int64());
    ASSERT_EQ(text, *json::encode(messageOf(w, nextSeq[w]))) << "writer " << w;
    ++nextSeq[w];
  }
  for (int w = 0; w < writers; ++w) EXPECT_EQ(nextSeq[w], perWriter);
  ASSERT_TRUE(peer.waitPongs(pings));
  for (int i = 0; i < pings; ++i) EXPECT_EQ(peer.pongs()[i], "ping " + std::to_string(i));

  auto closing = std::async(std::launch::async, [&] { return peer.sendClose(1000, ""); });
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(reader.get().isEndOfStream());
  ws.close();
  EXPECT_TRUE(closing.get());
}

TEST(Concurrency, ClosingMakesAWriteBlockedOnAnotherThreadFail) {
  auto listening = peers::rawPeer::listen();
  ASSERT_TRUE(listening);
  auto& host = **listening;
  auto answered = std::async(std::launch::async, [&] {
    if (!host.accept()) return false;
    auto request = host.readUntil("\r\n\r\n");
    return request && host.write(peers::rawPeer::switchingResponse(*request));
  });
  auto opened = newWS(host.portText());
  ASSERT_TRUE(answered.get());
  ASSERT_TRUE(opened) << opened.error().text();
  auto& ws = **opened;

  // The host reads nothing, so the socket's buffers fill and a write blocks.
  std::atomic<int> frames = 0;
  auto writer = std::async(std::launch::async, [&]() -> status {
    const std::string payload(1 << 20, 'w');
    for (;;) {
      if (auto done = ws.writeFrame(opcode::text, payload); !done) return done;
      ++frames;
    }
  });
  while (frames == 0 && writer.wait_for(10ms) == std::future_status::timeout) {
  }
  std::this_thread::sleep_for(200ms);  // let it block; the outcome is the same if it has not

  ws.close();
  const bool ended = writer.wait_for(10s) == std::future_status::ready;
  if (!ended) host.closeConnection();  // frees the writer, so the test can end
  ASSERT_TRUE(ended) << "the write still blocks after close";
  const auto outcome = writer.get();
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().text(), "");
}

}  // namespace
}  // namespace varek::websocket
