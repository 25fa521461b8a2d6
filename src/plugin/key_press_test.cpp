/*
 * Follows key presses from the keyDown message through the state fetch and the action request to
 * the mark shown on the key. Most tests use the recording fakes; heldCompanion keeps answers back
 * so that presses overlap and end in a chosen order, and timerlessCompanion refuses timers so that
 * the refresh after a press cannot be set up. Comparing the whole journal checks order as well as
 * content, while the counts by prefix check only how often something happened.
 */
#include <deque>
#include <functional>
#include <utility>

#include "plugin_fixture.hpp"

namespace varek {
namespace {

struct KeyPress : testing::pluginFixture {
  // Settings are pasted in as raw JSON, so an object or null both work. Action and context are not
  // escaped and must hold no quotes or backslashes.
  void press(std::string_view context, std::string_view action,
             std::string_view settings = "null") {
    p.handle(R"({"event":"keyDown","action":")" + std::string(action) + R"(","context":")" +
             std::string(context) + R"(","payload":{"settings":)" + std::string(settings) + "}}");
    settle();
  }
};

// The definitions are loaded but list only lunch, which is the case where busyEnabled turns a busy
// request down.
constexpr std::string_view noBusy =
    R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"lunch"}]})";

// K is never registered, so every row is pressed as its event describes it. The refresh after each
// press has no key to title, and the one fetch expected is the press's own.
TEST_F(KeyPress, OutcomesOfAPress) {
  struct row {
    std::string_view name;
    std::string_view state;  // "offline" when the state cannot be fetched
    std::string_view action;
    std::string_view settings;
    std::string_view refusal;  // the companion refuses the request with this text
    std::vector<std::string> expected;
  };
  // The two emergency rows belong together. Offline, the state stays empty and the press asks for
  // emergency.activate; in the half-read state, mayday was already stored when "authenticated"
  // proved unreadable, so the press asks for emergency.clear. In neither does the failed fetch
  // itself cause an alert.
  const row rows[] = {
      {"an unregistered key goes by the event",
       "{}",
       "com.varek.cad.open",
       R"({"target":"map"})",
       "",
       {"fetch", R"(post {"action":"nav.open","target":"map","source":"streamdeck"})",
        R"(sent {"context":"K","event":"showOk"})"}},
      {"an unknown action posts nothing",
       "{}",
       "com.example.other",
       "null",
       "",
       {"fetch", "stderr VAREK action failed: unknown VAREK action com.example.other",
        R"(sent {"context":"K","event":"showAlert"})"}},
      {"busy refused when the community has no busy activity",
       noBusy,
       "com.varek.cad.unit-activity",
       "null",
       "",
       {"fetch", "stderr VAREK action failed: Busy activity is not enabled for this community",
        R"(sent {"context":"K","event":"showAlert"})"}},
      {"the legacy busy status is held to the same rule",
       noBusy,
       "com.varek.cad.unit-status",
       R"({"status":"busy"})",
       "",
       {"fetch", "stderr VAREK action failed: Busy activity is not enabled for this community",
        R"(sent {"context":"K","event":"showAlert"})"}},
      {"busy in other letter case is allowed",
       R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"Busy"}]})",
       "com.varek.cad.unit-activity",
       "null",
       "",
       {"fetch", R"(post {"action":"unit.activity","value":"busy","source":"streamdeck"})",
        R"(sent {"context":"K","event":"showOk"})"}},
      {"definitions not loaded never block busy",
       R"({"activityDefinitionsLoaded":false})",
       "com.varek.cad.unit-activity",
       "null",
       "",
       {"fetch", R"(post {"action":"unit.activity","value":"busy","source":"streamdeck"})",
        R"(sent {"context":"K","event":"showOk"})"}},
      {"a failed fetch presses as for the empty state",
       "offline",
       "com.varek.cad.emergency",
       "null",
       "",
       {"fetch",
        R"(post {"action":"emergency.activate","value":"emergency","source":"streamdeck"})",
        R"(sent {"context":"K","event":"showOk"})"}},
      {"a half-read state is used as far as it was read",
       R"({"selectedUnit":{"emergencyState":"mayday"},"authenticated":"x"})",
       "com.varek.cad.emergency",
       "null",
       "",
       {"fetch", R"(post {"action":"emergency.clear","source":"streamdeck"})",
        R"(sent {"context":"K","event":"showOk"})"}},
      {"a refusal is logged with its text",
       "{}",
       "com.varek.cad.clear-call",
       "null",
       "Unit is not assigned",
       {"fetch", R"(post {"action":"assignment.clear","source":"streamdeck"})",
        "stderr VAREK action failed: Unit is not assigned",
        R"(sent {"context":"K","event":"showAlert"})"}},
  };
  for (const auto& r : rows) {
    log.clear();
    // The rows share one companion. Giving it an answer also ends an earlier row's offline state,
    // and an empty refusal lets posts succeed again, so no row depends on the one before.
    if (r.state == "offline")
      companion.goOffline();
    else
      companion.answer(std::string(r.state));
    companion.refusePosts(std::string(r.refusal));
    press("K", r.action, r.settings);
    EXPECT_EQ(log.entries(), r.expected) << r.name;
  }
}

TEST_F(KeyPress, ARegisteredKeyGoesByTheRegistry) {
  deliver(appear("K", "com.varek.cad.unit-status", R"({"status":"available"})"));
  deliver(R"({"event":"didReceiveSettings","action":"com.varek.cad.emergency","context":"K",
               "payload":{"settings":{"status":"on_scene"}}})");
  log.clear();
  press("K", "com.varek.cad.open", R"({"target":"map"})");
  // The action comes from the appearance and the value from the later settings event. Neither the
  // emergency action named in that event nor the open action and map target in the press may show
  // up here.
  EXPECT_EQ(log.count(R"(post {"action":"unit.status","value":"on_scene","source":"streamdeck"})"),
            1u);
  // The press is followed by one refresh of the visible key.
  EXPECT_EQ(log.count("fetch"), 2u);
  // The prefix stops before the payload, so this counts titles for K whatever their text.
  EXPECT_EQ(log.count(R"(sent {"context":"K","event":"setTitle")"), 1u);
}

// answerPress sets its own timer for each press and calls refreshThen directly, not
// requestRefresh, so the refreshes are not joined. Ten presses thus give 10 + 10 = 20 fetches and
// ten titles.
TEST_F(KeyPress, EveryPressIsFollowedByItsOwnRefresh) {
  deliver(appear("A", "com.varek.cad.connection"));
  log.clear();
  for (int i = 0; i < 10; ++i)
    p.handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":"A"})");
  settle();
  EXPECT_EQ(log.count("post"), 10u);
  EXPECT_EQ(log.count(R"(sent {"context":"A","event":"showOk"})"), 10u);
  EXPECT_EQ(log.count("fetch"), 20u);  // one per press, one per refresh after it
  EXPECT_EQ(log.count(R"(sent {"context":"A","event":"setTitle")"), 10u);
}

// A companion that answers only when the test says, in the order it says.
class heldCompanion : public companionLink {
 public:
  void fetchStateThen(stateHandler done) override { held.emplace_back(std::move(done)); }
  // Wrapped as a state handler that ignores the state, so fetches and posts share one list and an
  // index in held is simply the order of the calls.
  void postActionThen(const actionRequest&, statusHandler done) override {
    held.emplace_back(
        [done = std::move(done)](status outcome, companionState&) { done(std::move(outcome)); });
  }
  void heartbeatThen(std::function<void()> done) override { done(); }
  // Runs the work inside the call, so the refresh after a press begins before answerPress returns
  // and no event loop is needed.
  status after(std::chrono::milliseconds, std::function<void()> work) override {
    work();
    return {};
  }
  void tryStartCompanion() override {}

  // Answers the call held at index with success, or with the error given.
  void answer(std::size_t index, std::optional<std::string> failure = std::nullopt) {
    // The handler is taken out before it runs, since answering a fetch may append a post to held.
    // The emptied slot stays, which keeps the other indexes valid; each index can be answered only
    // once.
    auto done = std::exchange(held[index], nullptr);
    companionState state;
    done(failure ? status(error(*failure)) : status{}, state);
  }
  std::deque<stateHandler> held;
};

// The main loop hands a press on and reads on; presses wait on the
// companion side by side and end in the order its answers come.
TEST(PressesSideBySide, EachEndsWhenItsOwnAnswersComeWhateverTheOrder) {
  testing::journal log;
  testing::fakeDeck deck(log);
  heldCompanion companion;
  plugin p(deck, companion, [&](std::string_view line) { log.add("stderr " + std::string(line)); });
  for (const char* context : {"A", "B", "C"})
    p.handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":")" +
             std::string(context) + R"("})");
  ASSERT_EQ(companion.held.size(), 3u);  // three state requests, none answered
  EXPECT_TRUE(log.entries().empty());

  // The fetches of A, B and C sit at 0, 1 and 2. Answering 2, 0, 1 appends C's post at 3, A's at 4
  // and B's at 5.
  for (std::size_t i : {2u, 0u, 1u}) companion.answer(i);  // C, A, B: each posts
  ASSERT_EQ(companion.held.size(), 6u);
  companion.answer(4, "Companion 503");  // A's post fails
  companion.answer(3);                   // C's succeeds
  companion.answer(5);                   // B's succeeds
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"stderr VAREK action failed: Companion 503",
                                                     R"(sent {"context":"A","event":"showAlert"})",
                                                     R"(sent {"context":"C","event":"showOk"})",
                                                     R"(sent {"context":"B","event":"showOk"})"}));
}

// The refresh after a press needs a timer, and is skipped when the link
// cannot set one up.
class timerlessCompanion : public testing::fakeCompanion {
 public:
  using fakeCompanion::fakeCompanion;
  // Drops the work without running it, as the link promises when it returns an error.
  status after(std::chrono::milliseconds, std::function<void()>) override {
    return error("no timers here");
  }
};

// The plugin refers to deck and companion, and deck to log, so each is declared after what it uses
// and destroyed before it.
struct PressWithoutTimers : ::testing::Test {
  boost::asio::io_context loop;
  testing::journal log;
  testing::fakeDeck deck{log};
  timerlessCompanion companion{log, loop};
  plugin q{deck, companion,
           [this](std::string_view line) { log.add("stderr " + std::string(line)); }};
};

TEST_F(PressWithoutTimers, ThePressIsAnsweredAndTheRefreshAfterItSkipped) {
  q.handle(testing::pluginFixture::appear("A", "com.varek.cad.connection"));
  log.clear();
  q.handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":"A"})");
  loop.run();
  EXPECT_EQ(log.count(R"(sent {"context":"A","event":"showOk"})"), 1u);
  // This is the fetch the press makes for itself; a refresh would add a second one and a title.
  EXPECT_EQ(log.count("fetch"), 1u);
  EXPECT_EQ(log.count(R"(sent {"context":"A","event":"setTitle")"), 0u);
  // The error from after is discarded in answerPress, so skipping the refresh writes no line.
  EXPECT_EQ(log.count("stderr"), 0u);
}

}  // namespace
}  // namespace varek
