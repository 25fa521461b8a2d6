/*
 * Feeds raw messages to handle() and checks the stored keys and the log of fetches and titles. A
 * refresh shows as a fetch followed by one title for each visible key. Tests that make a key
 * appear first clear the log, so that only the event under test is left in it.
 */
#include "plugin/plugin_fixture.hpp"

namespace varek {
namespace {

using Dispatch = testing::pluginFixture;

TEST_F(Dispatch, WillAppearStoresTheKeyAndRefreshes) {
  companion.answer(R"({"currentAssignment":{"assignmentStatus":"en_route"}})");
  p.handle(appear("C", "com.varek.cad.assignment-progress", R"({"status":"en_route"})"));
  // The state and the key's setting both say en_route, and the title expected carries the check
  // mark.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"fetch", title("C", R"("✓\nEN ROUTE")")}));
  const auto key = p.lookup("C");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Action, "com.varek.cad.assignment-progress");
}

TEST_F(Dispatch, ASecondWillAppearReplacesActionAndSettings) {
  p.handle(appear("C", "com.varek.cad.open", R"({"target":"map"})"));
  p.handle(appear("C", "com.varek.cad.unit-status", R"({"status":"busy"})"));
  const auto key = p.lookup("C");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Action, "com.varek.cad.unit-status");
  EXPECT_EQ(key->Settings->at("status").as_string(), "busy");
  // The same context replaces its entry, so there is still one key, not two.
  EXPECT_EQ(p.snapshot()->size(), 1u);
}

TEST_F(Dispatch, SettingsChangeKeepsTheStoredActionAndRefreshes) {
  p.handle(appear("C", "com.varek.cad.open", R"({"target":"map"})"));
  log.clear();
  // Names another action and has no payload, to show that the first is ignored and the second
  // clears the settings.
  p.handle(R"({"event":"didReceiveSettings","action":"com.varek.cad.emergency","context":"C"})");
  const auto key = p.lookup("C");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Action, "com.varek.cad.open");
  // The stored pointer is null: the old target is gone, not kept.
  EXPECT_FALSE(key->Settings);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"fetch", title("C", R"("OPEN\nMDT")")}));
}

TEST_F(Dispatch, SettingsForAnUnknownKeyChangeNothingButStillRefresh) {
  p.handle(appear("A", "com.varek.cad.open"));
  log.clear();
  p.handle(R"({"event":"didReceiveSettings","action":"com.varek.cad.open","context":"B",
               "payload":{"settings":{"target":"map"}}})");
  // A settings event never adds a key; only willAppear does. The refresh it asks for therefore
  // titles A alone.
  EXPECT_FALSE(p.lookup("B"));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"fetch", title("A", R"("OPEN\nMDT")")}));
}

TEST_F(Dispatch, WillDisappearRemovesWithoutARefresh) {
  p.handle(appear("A", "com.varek.cad.open"));
  log.clear();
  p.handle(R"({"event":"willDisappear","context":"A"})");
  // Removing a key that never appeared must be harmless and just as quiet.
  p.handle(R"({"event":"willDisappear","context":"never-seen"})");
  EXPECT_FALSE(p.lookup("A"));
  EXPECT_TRUE(log.entries().empty());
}

// The first three messages can be read but match no event name, as case and spaces count. The
// others fail in readEvent, so even the keyDown among them starts nothing.
TEST_F(Dispatch, IgnoresOtherEventsAndDropsBrokenMessages) {
  for (
      std::string_view message : {
          R"({"event":"WillAppear","action":"com.varek.cad.open","context":"X"})",
          R"({"event":" willAppear","action":"com.varek.cad.open","context":"X"})",
          R"({"event":"keyUp","action":"com.varek.cad.open","context":"X"})",
          R"({"event":"willAppear","action":"com.varek.cad.open","context":5})",
          R"({"event":"willAppear","action":"com.varek.cad.open","context":"X","payload":{"settings":[]}})",
          R"({"event":"keyDown","action":"com.varek.cad.open","context":"X","payload":[]})",
          "garbage",
      })
    p.handle(message);
  // Waits first, so that work started by mistake would have reached the log.
  p.waitForTasks();
  EXPECT_TRUE(p.snapshot()->empty());
  EXPECT_TRUE(log.entries().empty());
}

// An empty context is a key like any other, and an action outside the catalogue still gets a
// title, VAREK.
TEST_F(Dispatch, EmptyContextsAndUnknownActionsAreStoredLikeAnyOther) {
  p.handle(appear("", "com.example.other"));
  ASSERT_TRUE(p.lookup(""));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"fetch", title("", R"("VAREK")")}));
}

}  // namespace
}  // namespace varek
