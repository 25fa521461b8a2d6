#include "plugin/deck_outbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace varek {
namespace {

// A host that reads each write whole, or holds every write while it is
// stalled, as a host that stopped reading does: its end is told once the
// host reads again. One write at a time is what the outbox promises.
class recordingHost {
 public:
  void write(std::vector<std::string> texts, deckOutbox::writtenHandler done) {
    ++writesStarted_;
    EXPECT_FALSE(held_) << "a second write began before the first was over";
    if (stalled_) {
      held_ = [this, texts = std::move(texts), done = std::move(done)]() mutable {
        finish(std::move(texts), done);
      };
      return;
    }
    finish(std::move(texts), done);
  }
  void stall() { stalled_ = true; }
  void resume() {
    stalled_ = false;
    if (held_) std::exchange(held_, {})();
  }
  void failWith(std::string why) { failWith_ = std::move(why); }
  std::size_t writesStarted() const { return writesStarted_; }
  const std::vector<std::vector<std::string>>& writes() const { return writes_; }
  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const auto& w : writes_) all.insert(all.end(), w.begin(), w.end());
    return all;
  }

 private:
  void finish(std::vector<std::string> texts, const deckOutbox::writtenHandler& done) {
    std::vector<status> outcomes(texts.size());
    if (failWith_)
      for (auto& o : outcomes) o = error(*failWith_);
    writes_.push_back(std::move(texts));
    done(std::move(outcomes));
  }
  bool stalled_ = false;
  std::function<void()> held_;
  std::optional<std::string> failWith_;
  std::size_t writesStarted_ = 0;
  std::vector<std::vector<std::string>> writes_;
};

// Key A with tag 1 gives the text A:1 with titleOf A, so a later title for A can replace it.
std::vector<deckMessage> titles(std::initializer_list<std::string_view> keys,
                                std::string_view tag) {
  std::vector<deckMessage> out;
  for (auto key : keys)
    out.push_back({std::string(key) + ":" + std::string(tag), std::string(key)});
  return out;
}

// The empty titleOf makes this a mark, which thinning keeps and markLimit counts.
std::vector<deckMessage> mark(std::string text) {
  std::vector<deckMessage> out;
  out.push_back({std::move(text), {}});
  return out;
}

struct DeckOutbox : ::testing::Test {
  recordingHost host;
  std::vector<std::string> failures;
  deckOutbox::failureHandler noteFailure = [this](const error& why) {
    failures.push_back(why.text());
  };
  const std::vector<std::string>& failed() const { return failures; }
  deckOutbox::frameWriter writer() {
    return [this](std::vector<std::string> texts, deckOutbox::writtenHandler done) {
      host.write(std::move(texts), std::move(done));
    };
  }
};

TEST_F(DeckOutbox, EachSendLeavesWholeAndInOrder) {
  deckOutbox out(writer());
  out.send(titles({"A", "B"}, "1"), noteFailure);
  out.send(mark("ok A"), noteFailure);
  out.send(titles({"A", "B"}, "2"), noteFailure);
  EXPECT_EQ(host.writes(),
            (std::vector<std::vector<std::string>>{{"A:1", "B:1"}, {"ok A"}, {"A:2", "B:2"}}));
  EXPECT_TRUE(failed().empty());
}

// A host that stops reading holds its write, never the sender; what waits
// meanwhile is thinned to the newest title of each key, marks kept, and
// everything goes out in order once the host reads again.
TEST_F(DeckOutbox, AStalledHostHoldsOnlyTheWriterAndTheNewestTitlesWait) {
  deckOutbox out(writer(), deckOutbox::limits{.thinAbove = 64, .markLimit = 1024});
  host.stall();
  out.send(titles({"A", "B"}, "0"), noteFailure);
  ASSERT_EQ(host.writesStarted(), 1u);
  // Each of these returns although the write is held.
  for (int round = 1; round <= 50; ++round) {
    out.send(titles({"A", "B", "C"}, std::to_string(round)), noteFailure);
    if (round == 25) out.send(mark("ok B"), noteFailure);
  }
  out.send(titles({"A"}, "last"), noteFailure);
  EXPECT_EQ(host.writesStarted(), 1u);
  host.resume();
  const auto texts = host.texts();
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 2),
            (std::vector<std::string>{"A:0", "B:0"}));
  EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
            (std::vector<std::string>{"B:50", "C:50", "A:last"}));
  // Unthinned, 154 messages would have waited.
  EXPECT_LE(texts.size(), 40u);
  const auto markAt = std::find(texts.begin(), texts.end(), "ok B");
  ASSERT_NE(markAt, texts.end());
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "ok B"), 1);
  // Whatever was dropped, what is written keeps the order it was sent in.
  const auto round = [](const std::string& t) {
    const auto tag = t.substr(t.find(':') + 1);
    return tag == "last" ? 51 : std::stoi(tag);
  };
  for (auto at = texts.begin(); at != markAt; ++at) EXPECT_LE(round(*at), 25) << *at;
  for (auto at = markAt + 1; at != texts.end(); ++at) EXPECT_GE(round(*at), 26) << *at;
  EXPECT_TRUE(failed().empty());
}

TEST_F(DeckOutbox, MarksBeyondTheLimitFailWhileTheHostIsStalled) {
  deckOutbox out(writer(), deckOutbox::limits{.thinAbove = 64, .markLimit = 20});
  host.stall();
  out.send(mark("first"), noteFailure);
  ASSERT_EQ(host.writesStarted(), 1u);
  for (int i = 0; i < 6; ++i) out.send(mark("mark " + std::to_string(i)), noteFailure);
  EXPECT_EQ(failed(), (std::vector<std::string>(3, "Stream Deck is not reading; message dropped")));
  host.resume();
  EXPECT_EQ(host.texts(), (std::vector<std::string>{"first", "mark 0", "mark 1", "mark 2"}));
}

TEST_F(DeckOutbox, AFailedWriteIsToldForEachOfItsMessages) {
  deckOutbox out(writer());
  host.failWith("broken pipe");
  out.send(titles({"A", "B"}, "1"), noteFailure);
  EXPECT_EQ(failed(), (std::vector<std::string>{"broken pipe", "broken pipe"}));
}

// A connection that has ended tells a write over before it returns: what
// waits behind it still goes, each batch failing on its own.
TEST_F(DeckOutbox, WritesToldOverAtOnceLetTheRestFollow) {
  host.failWith("WebSocket connection closed");
  deckOutbox out(writer());
  for (int i = 0; i < 3; ++i) out.send(titles({"A"}, std::to_string(i)), noteFailure);
  EXPECT_EQ(host.writes(), (std::vector<std::vector<std::string>>{{"A:0"}, {"A:1"}, {"A:2"}}));
  EXPECT_EQ(failed(), std::vector<std::string>(3, "WebSocket connection closed"));
}

}  // namespace
}  // namespace varek
