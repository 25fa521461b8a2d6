#include <atomic>
#include <thread>

#include "plugin/plugin_fixture.hpp"

namespace varek {
namespace {

struct KeyPress : testing::pluginFixture {
  void press(std::string_view context, std::string_view action,
             std::string_view settings = "null") {
    p.handle(R"({"event":"keyDown","action":")" + std::string(action) + R"(","context":")" +
             std::string(context) + R"(","payload":{"settings":)" + std::string(settings) + "}}");
    p.waitForTasks();
  }
};

constexpr std::string_view noBusy =
    R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"lunch"}]})";

TEST_F(KeyPress, OutcomesOfAPress) {
  struct row {
    std::string_view name;
    std::string_view state;  // "offline" when the state cannot be fetched
    std::string_view action;
    std::string_view settings;
    std::string_view refusal;  // the companion refuses the request with this text
    std::vector<std::string> expected;
  };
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
  p.handle(appear("K", "com.varek.cad.unit-status", R"({"status":"available"})"));
  p.handle(R"({"event":"didReceiveSettings","action":"com.varek.cad.emergency","context":"K",
               "payload":{"settings":{"status":"on_scene"}}})");
  log.clear();
  press("K", "com.varek.cad.open", R"({"target":"map"})");
  EXPECT_EQ(log.count(R"(post {"action":"unit.status","value":"on_scene","source":"streamdeck"})"),
            1u);
  // The press is followed by one refresh of the visible key.
  EXPECT_EQ(log.count("fetch"), 2u);
  EXPECT_EQ(log.count(R"(sent {"context":"K","event":"setTitle")"), 1u);
}

TEST_F(KeyPress, EveryPressIsFollowedByItsOwnRefresh) {
  p.handle(appear("A", "com.varek.cad.connection"));
  log.clear();
  for (int i = 0; i < 10; ++i)
    p.handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":"A"})");
  p.waitForTasks();
  EXPECT_EQ(log.count("post"), 10u);
  EXPECT_EQ(log.count(R"(sent {"context":"A","event":"showOk"})"), 10u);
  EXPECT_EQ(log.count("fetch"), 20u);  // one per press, one per refresh after it
  EXPECT_EQ(log.count(R"(sent {"context":"A","event":"setTitle")"), 10u);
}

// A plugin whose tasks get threads only while the system gives them.
struct PressWithoutThreads : testing::pluginFixture {
  std::atomic<int> threadsLeft{-1};  // -1 for no limit
  plugin q{deck, companion,
           [this](std::string_view line) { log.add("stderr " + std::string(line)); },
           pluginTiming{std::chrono::milliseconds(1200), std::chrono::milliseconds(2000),
                        std::chrono::milliseconds(1)},
           taskSettings{.startThread = [this](std::function<void()> work) -> status {
             if (threadsLeft == 0)
               return error("cannot start a thread: Resource temporarily unavailable");
             if (threadsLeft > 0) --threadsLeft;
             std::thread(std::move(work)).detach();
             return {};
           }}};

  void press(std::string_view context) {
    q.handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":")" +
             std::string(context) + R"("})");
    q.waitForTasks();
  }
};

TEST_F(PressWithoutThreads, APressThatCannotGetATaskIsAnsweredWithTheAlert) {
  threadsLeft = 0;
  press("K");
  EXPECT_EQ(
      log.entries(),
      (std::vector<std::string>{
          "stderr VAREK action failed: cannot start a thread: Resource temporarily unavailable",
          R"(sent {"context":"K","event":"showAlert"})"}));
  // Once threads come again, so do presses.
  threadsLeft = -1;
  log.clear();
  press("K");
  EXPECT_EQ(log.count("post"), 1u);
  EXPECT_EQ(log.count(R"(sent {"context":"K","event":"showOk"})"), 1u);
}

TEST_F(PressWithoutThreads, ARefreshThatCannotStartIsSkipped) {
  q.handle(appear("A", "com.varek.cad.connection"));
  log.clear();
  threadsLeft = 1;  // the press gets its task, the refresh after it none
  press("A");
  EXPECT_EQ(log.count(R"(sent {"context":"A","event":"showOk"})"), 1u);
  EXPECT_EQ(log.count("fetch"), 1u);
  EXPECT_EQ(log.count(R"(sent {"context":"A","event":"setTitle")"), 0u);
  EXPECT_EQ(log.count("stderr"), 0u);
}

}  // namespace
}  // namespace varek
