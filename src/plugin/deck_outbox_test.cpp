/*
 * Runs deckOutbox against a fake host that can be stalled or made to fail. The outbox's thread
 * calls recordingHost::write while the test's thread sends, so each side locks what it shares.
 * Tests wait for a write to start or to be recorded before they compare, as sends return earlier
 * than the writes they cause. Each outbox is a local of its test, so it ends its thread before the
 * fixture's host goes away.
 */
#include "plugin/deck_outbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace varek {
namespace {

using namespace std::chrono_literals;

// A host that reads each write whole, or holds every write while it is
// stalled, as a host that stopped reading does.
class recordingHost {
 public:
  std::vector<status> write(std::span<const std::string> texts) {
    std::unique_lock lock(mu_);
    // Counted before the wait below, so a test can tell that a stalled write has reached the host.
    ++writesStarted_;
    changed_.notify_all();
    // The wait lets go of mu_, which resume() needs to end the stall.
    changed_.wait(lock, [this] { return !stalled_; });
    writes_.emplace_back(texts.begin(), texts.end());
    changed_.notify_all();
    std::vector<status> outcomes(texts.size());
    // A failing write is still recorded above; only its outcomes change.
    if (failWith_)
      for (auto& o : outcomes) o = error(*failWith_);
    return outcomes;
  }
  void stall() {
    std::lock_guard lock(mu_);
    stalled_ = true;
  }
  void resume() {
    std::lock_guard lock(mu_);
    stalled_ = false;
    changed_.notify_all();
  }
  void failWith(std::string why) {
    std::lock_guard lock(mu_);
    failWith_ = std::move(why);
  }
  bool waitWritesStarted(std::size_t n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return writesStarted_ >= n; });
  }
  bool waitWritten(std::size_t texts) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return allTexts().size() >= texts; });
  }
  // Looks only at the last text of the latest write, for tests that can't know how many texts
  // thinning leaves.
  bool waitWrittenLast(std::string_view text) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] {
      return !writes_.empty() && !writes_.back().empty() && writes_.back().back() == text;
    });
  }
  std::vector<std::vector<std::string>> writes() {
    std::lock_guard lock(mu_);
    return writes_;
  }
  std::vector<std::string> texts() {
    std::lock_guard lock(mu_);
    return allTexts();
  }

 private:
  // The caller must hold mu_.
  std::vector<std::string> allTexts() const {
    std::vector<std::string> all;
    for (const auto& w : writes_) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
  std::mutex mu_;
  std::condition_variable changed_;
  bool stalled_ = false;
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
  std::mutex failuresMu;
  std::vector<std::string> failures;
  // Runs on the outbox's thread for a failed write but on the sender's for a refused mark, hence
  // the mutex.
  deckOutbox::failureHandler noteFailure = [this](const error& why) {
    std::lock_guard lock(failuresMu);
    failures.push_back(why.text());
  };
  std::vector<std::string> failed() {
    std::lock_guard lock(failuresMu);
    return failures;
  }
  deckOutbox::frameWriter writer() {
    return [this](std::span<const std::string> texts) { return host.write(texts); };
  }
};

TEST_F(DeckOutbox, EachSendLeavesWholeAndInOrder) {
  deckOutbox out(writer());
  ASSERT_TRUE(out.start());
  out.send(titles({"A", "B"}, "1"), noteFailure);
  out.send(mark("ok A"), noteFailure);
  out.send(titles({"A", "B"}, "2"), noteFailure);
  ASSERT_TRUE(host.waitWritten(5));
  EXPECT_EQ(host.writes(),
            (std::vector<std::vector<std::string>>{{"A:1", "B:1"}, {"ok A"}, {"A:2", "B:2"}}));
  EXPECT_TRUE(failed().empty());
}

// A host that stops reading holds the writer, never the sender; what waits
// meanwhile is thinned to the newest title of each key, marks kept, and
// everything goes out in order once the host reads again.
TEST_F(DeckOutbox, AStalledHostHoldsOnlyTheWriterAndTheNewestTitlesWait) {
  deckOutbox out(writer(), deckOutbox::limits{.thinAbove = 64, .markLimit = 1024});
  ASSERT_TRUE(out.start());
  host.stall();
  out.send(titles({"A", "B"}, "0"), noteFailure);
  // Once the write has started, round 0 is out of the queue, so no later title can replace it.
  ASSERT_TRUE(host.waitWritesStarted(1));
  // Each of these returns although the writer is held.
  for (int round = 1; round <= 50; ++round) {
    // Rounds 1 to 7 add 9 bytes each, 63 in all; round 8 makes 72, above 64, and thinning leaves
    // its three titles, 9 bytes.
    out.send(titles({"A", "B", "C"}, std::to_string(round)), noteFailure);
    if (round == 25) out.send(mark("ok B"), noteFailure);
  }
  out.send(titles({"A"}, "last"), noteFailure);
  host.resume();
  ASSERT_TRUE(host.waitWrittenLast("A:last"));
  const auto texts = host.texts();
  // The least that can be written is the two titles of round 0, the mark and the last three
  // titles.
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 2),
            (std::vector<std::string>{"A:0", "B:0"}));
  // A:50 may or may not have been dropped for A:last, but these three come last either way.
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
    // A:12 gives 12, and A:last counts as 51, one after the final round.
    return tag == "last" ? 51 : std::stoi(tag);
  };
  // The mark was sent between rounds 25 and 26, so it must still divide the titles there.
  for (auto at = texts.begin(); at != markAt; ++at) EXPECT_LE(round(*at), 25) << *at;
  for (auto at = markAt + 1; at != texts.end(); ++at) EXPECT_GE(round(*at), 26) << *at;
  EXPECT_TRUE(failed().empty());
}

TEST_F(DeckOutbox, MarksBeyondTheLimitFailWhileTheHostIsStalled) {
  deckOutbox out(writer(), deckOutbox::limits{.thinAbove = 64, .markLimit = 20});
  ASSERT_TRUE(out.start());
  host.stall();
  out.send(mark("first"), noteFailure);
  // The writer has taken the first mark, so its 5 bytes no longer count towards the limit.
  ASSERT_TRUE(host.waitWritesStarted(1));
  // Each mark is 6 bytes. Three make 18, a fourth would make 24, above 20, so the last three are
  // refused.
  for (int i = 0; i < 6; ++i) out.send(mark("mark " + std::to_string(i)), noteFailure);
  // No wait is needed, since send() reports refused marks before it returns.
  EXPECT_EQ(failed(), (std::vector<std::string>(3, "Stream Deck is not reading; message dropped")));
  host.resume();
  ASSERT_TRUE(host.waitWritten(4));
  EXPECT_EQ(host.texts(), (std::vector<std::string>{"first", "mark 0", "mark 1", "mark 2"}));
}

TEST_F(DeckOutbox, AFailedWriteIsToldForEachOfItsMessages) {
  deckOutbox out(writer());
  ASSERT_TRUE(out.start());
  host.failWith("broken pipe");
  out.send(titles({"A", "B"}, "1"), noteFailure);
  ASSERT_TRUE(host.waitWritten(2));
  // The host records the texts before the outbox sees their outcomes, so the failures can come a
  // little later; this allows them about a second.
  for (int i = 0; i < 100 && failed().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(failed(), (std::vector<std::string>{"broken pipe", "broken pipe"}));
}

TEST_F(DeckOutbox, WithoutItsThreadTheSenderWrites) {
  deckOutbox out(writer());
  // Without start(), the write is over when send() returns, so the texts can be read at once.
  out.send(titles({"A"}, "1"), noteFailure);
  EXPECT_EQ(host.texts(), std::vector<std::string>{"A:1"});
}

}  // namespace
}  // namespace varek
