// What the keys show: titles as keys come and go and their settings change,
// and the offline path with the launcher.

#include "e2e_fixture.hpp"
#include "every_kind.hpp"
#include "installed_companion.hpp"

namespace varek::e2e {
namespace {

using Keys = endToEnd;

TEST_F(Keys, TitlesFollowAppearanceSettingsAndDisappearance) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "S", "com.varek.cad.unit-status", R"({"status":"available"})");
  send("willAppear", "C", "com.varek.cad.connection");
  EXPECT_TRUE(titleBecomes("S", "✓\nAVAILABLE"));
  EXPECT_TRUE(titleBecomes("C", "VAREK\n2A-12"));

  // New settings for S keep its action, whatever the event names.
  send("didReceiveSettings", "S", "com.varek.cad.emergency", R"({"status":"on_scene"})");
  EXPECT_TRUE(titleBecomes("S", "ON SCENE"));

  // After S leaves, only C gets titles from the ticker.
  send("willDisappear", "S", "com.varek.cad.unit-status");
  ASSERT_TRUE(eventually([&] { return count("setTitle", "C") >= 4; }));
  const auto sTitles = count("setTitle", "S");
  const auto cTitles = count("setTitle", "C");
  ASSERT_TRUE(eventually([&] { return count("setTitle", "C") >= cTitles + 2; }));
  EXPECT_LE(count("setTitle", "S"), sTitles);
  closeAndExpectQuietExit();
}

// Every kind of key at once, on a state where each shows more than its
// plain word.
TEST_F(Keys, EveryKindOfKeyShowsItsTitle) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  setState(everyKindState);
  ASSERT_NO_FATAL_FAILURE(launch());
  const auto rows = keysOfEveryKind();
  for (const auto& r : rows) send("willAppear", r.action, "com.varek.cad." + r.action, r.settings);
  for (const auto& r : rows) EXPECT_TRUE(titleBecomes(r.action, r.title)) << r.action;
  closeAndExpectQuietExit();
}

TEST_F(Keys, OfflineMarksConnectionKeysAndStartsTheCompanionOnce) {
  installedCompanion installed;
  ASSERT_NO_FATAL_FAILURE(launch(installed.environment));
  send("willAppear", "C1", "com.varek.cad.connection");
  send("willAppear", "C2", "com.varek.cad.connection");
  send("willAppear", "U", "com.varek.cad.unit-status");
  EXPECT_TRUE(titleBecomes("C1", "COMPANION\nOFFLINE"));
  EXPECT_TRUE(titleBecomes("C2", "COMPANION\nOFFLINE"));
  EXPECT_TRUE(eventually([&] { return !installed.starts().empty(); }));
  // Several failed refreshes later, still one start: the next is 30 s away.
  ASSERT_TRUE(eventually([&] { return count("setTitle", "C1") >= 5; }));
  EXPECT_EQ(installed.starts(), std::vector<std::vector<std::string>>{{"--background"}});
  EXPECT_EQ(count("setTitle", "U"), 0u);
  closeAndExpectQuietExit();
}

TEST_F(Keys, AFailureStatusCountsAsOffline) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "C", "com.varek.cad.connection");
  send("willAppear", "E", "com.varek.cad.emergency");
  ASSERT_TRUE(titleBecomes("C", "VAREK\n2A-12"));
  misbehave(refusing(sim::route::state, 503));
  EXPECT_TRUE(titleBecomes("C", "COMPANION\nOFFLINE"));
  // While offline, the other key gets nothing at all.
  const auto emergencyTitles = count("setTitle", "E");
  const auto offlineTitles = count("setTitle", "C");
  ASSERT_TRUE(eventually([&] { return count("setTitle", "C") >= offlineTitles + 2; }));
  EXPECT_EQ(count("setTitle", "E"), emergencyTitles);
  misbehave({});
  EXPECT_TRUE(titleBecomes("C", "VAREK\n2A-12"));
  closeAndExpectQuietExit();
}

}  // namespace
}  // namespace varek::e2e
