// Refreshes asked for while one waits for the companion: a page of keys
// that appears, settings that change, presses that come meanwhile.

#include <deque>

#include "plugin_fixture.hpp"

namespace varek {
namespace {

// A companion whose state reads wait until the test answers them, oldest
// first; actions succeed at once.
class heldCompanion : public companionLink {
 public:
  void fetchStateThen(stateHandler done) override {
    std::lock_guard lock(mu_);
    held_.push_back(std::move(done));
  }
  void postActionThen(const actionRequest&, statusHandler done) override {
    posts_.fetch_add(1);
    done({});
  }
  void heartbeatThen(std::function<void()> done) override { done(); }
  status after(std::chrono::milliseconds, std::function<void()>) override {
    return error("no timers here");
  }
  void tryStartCompanion() override {}

  std::size_t waiting() {
    std::lock_guard lock(mu_);
    return held_.size();
  }
  // Answers the oldest read waiting with the state document json.
  void answerOldest(std::string_view json) {
    stateHandler done;
    {
      std::lock_guard lock(mu_);
      ASSERT_FALSE(held_.empty());
      done = std::move(held_.front());
      held_.pop_front();
    }
    companionState state;
    const auto read = readState(json, state);
    done(read, state);
  }
  std::size_t posts() const { return posts_.load(); }

 private:
  std::mutex mu_;
  std::deque<stateHandler> held_;
  std::atomic<std::size_t> posts_{0};
};

struct RefreshQueue : ::testing::Test {
  testing::journal log;
  testing::fakeDeck deck{log};
  heldCompanion companion;
  plugin p{deck, companion,
           [this](std::string_view line) { log.add("stderr " + std::string(line)); }};

  std::vector<std::string> titlesOf(std::string_view context) {
    const auto prefix = R"(sent {"context":")" + std::string(context) + R"(","event":"setTitle")";
    std::vector<std::string> found;
    for (const auto& e : log.entries())
      if (e.starts_with(prefix)) found.push_back(e);
    return found;
  }
};

std::string keyContext(int i) {
  std::string context = "K";
  context += std::to_string(i);
  return context;
}

constexpr std::string_view unitOne =
    R"({"authenticated":true,"selectedUnit":{"callsign":"1A-01"}})";
constexpr std::string_view unitTwo =
    R"({"authenticated":true,"selectedUnit":{"callsign":"2B-02"}})";

TEST_F(RefreshQueue, APageThatAppearsWhileARefreshWaitsCostsOneMoreStateRead) {
  constexpr int keys = 32;
  for (int i = 0; i < keys; ++i)
    p.handle(testing::pluginFixture::appear(keyContext(i), "com.varek.cad.connection"));
  EXPECT_EQ(companion.waiting(), 1u) << "one read for the first key; the rest wait for it";

  // A press behind the page is read and starts its own state read at once.
  p.handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":"K5"})");
  EXPECT_EQ(companion.waiting(), 2u);

  companion.answerOldest(unitOne);  // the first refresh, which saw K0 alone
  EXPECT_EQ(titlesOf("K0").size(), 1u);
  EXPECT_EQ(log.count("sent"), 1u);
  EXPECT_EQ(companion.waiting(), 2u) << "the press's read, and the refresh that serves the page";

  companion.answerOldest(unitOne);  // the press
  EXPECT_EQ(companion.posts(), 1u);
  companion.answerOldest(unitTwo);  // the page
  EXPECT_EQ(companion.waiting(), 0u);
  std::size_t titles = 0;
  for (int i = 0; i < keys; ++i) {
    const auto got = titlesOf(keyContext(i));
    titles += got.size();
    ASSERT_FALSE(got.empty()) << i;
    EXPECT_NE(got.back().find("2B-02"), std::string::npos) << got.back();
  }
  EXPECT_EQ(titles, 1u + keys);
}

TEST_F(RefreshQueue, NewSettingsDuringARefreshAreSeenByTheNextOne) {
  p.handle(testing::pluginFixture::appear("S", "com.varek.cad.unit-status",
                                          R"({"status":"available"})"));
  p.handle(
      R"({"event":"didReceiveSettings","context":"S","payload":{"settings":{"status":"on_scene"}}})");
  companion.answerOldest(unitOne);
  EXPECT_TRUE(titlesOf("S").empty()) << "the read began before the settings came";
  ASSERT_EQ(companion.waiting(), 1u);
  companion.answerOldest(unitOne);
  ASSERT_EQ(titlesOf("S").size(), 1u);
  EXPECT_NE(titlesOf("S").back().find("ON SCENE"), std::string::npos);
}

TEST_F(RefreshQueue, AKeyThatLeavesDuringARefreshGetsNoTitleFromIt) {
  p.handle(testing::pluginFixture::appear("A", "com.varek.cad.connection"));
  p.handle(testing::pluginFixture::appear("B", "com.varek.cad.connection"));
  p.handle(R"({"event":"willDisappear","context":"A"})");
  companion.answerOldest(unitOne);
  EXPECT_TRUE(titlesOf("A").empty());
  EXPECT_EQ(titlesOf("B").size(), 0u) << "B appeared after the read began";
  companion.answerOldest(unitOne);
  EXPECT_TRUE(titlesOf("A").empty());
  EXPECT_EQ(titlesOf("B").size(), 1u);
}

// However many ask while one refresh waits, one more refresh serves them
// all, and each asker is told once, when the refresh that served it ends.
TEST_F(RefreshQueue, AsksWhileOneWaitsShareTheNextAndEachIsToldOnce) {
  p.handle(testing::pluginFixture::appear("C", "com.varek.cad.connection"));
  std::vector<std::string> told;
  for (int i = 1; i <= 3; ++i)
    p.requestRefresh([&told, i] { told.push_back("asker " + std::to_string(i)); });
  EXPECT_EQ(companion.waiting(), 1u);
  companion.answerOldest(unitOne);
  EXPECT_TRUE(told.empty()) << "the first refresh began before they asked";
  ASSERT_EQ(companion.waiting(), 1u);
  companion.answerOldest(unitOne);
  EXPECT_EQ(told, (std::vector<std::string>{"asker 1", "asker 2", "asker 3"}));
  EXPECT_EQ(companion.waiting(), 0u);
  p.requestRefresh();
  EXPECT_EQ(companion.waiting(), 1u) << "with none under way, a refresh runs at once";
  companion.answerOldest(unitOne);
}

}  // namespace
}  // namespace varek
