/*
 * Feeds Stream Deck messages to a plugin wired to fakes, then checks the registry through lookup
 * and the resulting fetches and titles through the journal. Where a test clears the journal after
 * its setup, the entries it compares belong to the later messages alone.
 */
#include "plugin_fixture.hpp"

namespace varek {
namespace {

using Dispatch = testing::pluginFixture;

TEST_F(Dispatch, WillAppearStoresTheKeyAndRefreshes) {
  companion.answer(R"({"currentAssignment":{"assignmentStatus":"en_route"}})");
  deliver(appear("C", "com.varek.cad.assignment-progress", R"({"status":"en_route"})"));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"fetch", title("C", R"("✓\nEN ROUTE")")}));
  const auto key = p.lookup("C");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Action, "com.varek.cad.assignment-progress");
}

TEST_F(Dispatch, ASecondWillAppearReplacesActionAndSettings) {
  deliver(appear("C", "com.varek.cad.open", R"({"target":"map"})"));
  deliver(appear("C", "com.varek.cad.unit-status", R"({"status":"busy"})"));
  const auto key = p.lookup("C");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Action, "com.varek.cad.unit-status");
  EXPECT_EQ(key->Settings->at("status").as_string(), "busy");
  EXPECT_EQ(p.keysForTesting().size(), 1u);
}

TEST_F(Dispatch, SettingsChangeKeepsTheStoredActionAndRefreshes) {
  deliver(appear("C", "com.varek.cad.open", R"({"target":"map"})"));
  log.clear();
  // This event names another action and carries no payload. The stored action must win, but the
  // missing settings still replace the old ones, so the map target is gone and Settings is null.
  deliver(R"({"event":"didReceiveSettings","action":"com.varek.cad.emergency","context":"C"})");
  const auto key = p.lookup("C");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Action, "com.varek.cad.open");
  EXPECT_FALSE(key->Settings);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"fetch", title("C", R"("OPEN\nMDT")")}));
}

TEST_F(Dispatch, SettingsForAnUnknownKeyChangeNothingButStillRefresh) {
  deliver(appear("A", "com.varek.cad.open"));
  log.clear();
  deliver(R"({"event":"didReceiveSettings","action":"com.varek.cad.open","context":"B",
               "payload":{"settings":{"target":"map"}}})");
  // A settings event never creates an entry: B stays unknown, yet the refresh it asked for still
  // titles A.
  EXPECT_FALSE(p.lookup("B"));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"fetch", title("A", R"("OPEN\nMDT")")}));
}

TEST_F(Dispatch, WillDisappearRemovesWithoutARefresh) {
  deliver(appear("A", "com.varek.cad.open"));
  log.clear();
  deliver(R"({"event":"willDisappear","context":"A"})");
  // Erasing a context that was never stored is a quiet no-op.
  deliver(R"({"event":"willDisappear","context":"never-seen"})");
  EXPECT_FALSE(p.lookup("A"));
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(Dispatch, IgnoresOtherEventsAndDropsBrokenMessages) {
  // Event names are compared exactly, so a capital letter or a leading space makes an unknown
  // event, and keyUp has no branch. The numeric context, the array as settings and the array as
  // payload each make readEvent fail, which drops the whole message, so even the keyDown starts no
  // press.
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
    deliver(message);
  settle();
  EXPECT_TRUE(p.keysForTesting().empty());
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(Dispatch, EmptyContextsAndUnknownActionsAreStoredLikeAnyOther) {
  deliver(appear("", "com.example.other"));
  // An empty context is an ordinary map key; a null pointer from lookup, not an empty string,
  // means the key is absent.
  ASSERT_TRUE(p.lookup(""));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"fetch", title("", R"("VAREK")")}));
}

}  // namespace
}  // namespace varek
