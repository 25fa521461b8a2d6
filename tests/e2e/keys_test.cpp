// What the keys show: titles as keys come and go and their settings change,
// and the offline path with the launcher.

#include <cstdlib>
#include <optional>

#include "e2e_fixture.hpp"
#include "installed_stand_in.hpp"
#include "temporary_folder.hpp"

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
// plain word: marks, a cut call type, an active emergency.
TEST_F(Keys, EveryKindOfKeyShowsItsTitle) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  setState(R"({"authenticated":true,"cadConnected":true,
    "selectedUnit":{"id":"u1","callsign":"2A-12","status":"en_route","emergencyState":"officer_down"},
    "currentAssignment":{"number":"24-001234","type":"Structure fire, two alarms",
      "assignmentStatus":"on_scene","acknowledgedAt":"2026-12-15T08:00:00Z"},
    "currentActivity":{"code":"BUSY"},
    "activityDefinitions":[{"code":"busy"}],"activityDefinitionsLoaded":true})");
  ASSERT_NO_FATAL_FAILURE(launch());
  struct row {
    std::string action;
    std::string settings;
    std::string title;
  };
  const row rows[] = {
      {"connection", "null", "VAREK\n2A-12"},
      {"unit-status", R"({"status":"en_route"})", "✓\nEN ROUTE"},
      {"unit-activity", R"({"activity":"busy"})", "✓\nBUSY"},
      {"assignment-progress", R"({"status":"on_scene"})", "✓\nON SCENE"},
      {"acknowledge", "{}", "ACK\n✓"},
      {"current-call", "null", "24-001234\nStructure fire, t…"},
      {"clear-call", "null", "CLEAR\n2A-12"},
      {"emergency", "null", "CLEAR\nOFFICER DOWN"},
      {"open", R"({"target":"cad-fireems"})", "OPEN\nFIRE / EMS"},
  };
  for (const auto& r : rows) send("willAppear", r.action, "com.varek.cad." + r.action, r.settings);
  for (const auto& r : rows) EXPECT_TRUE(titleBecomes(r.action, r.title)) << r.action;
  closeAndExpectQuietExit();
}

// The stand-in companion installed where the plugin looks for it, under a
// LOCALAPPDATA whose path has a space and a user name beyond ASCII, as on a
// real Windows profile.
//
// Under Wine the plugin sees the Wine user's own LOCALAPPDATA whatever we
// pass, so that run names the folder (VAREK_E2E_LOCALAPPDATA, as a Linux
// path) and a Windows stand-in to copy there (VAREK_E2E_COMPANION); the test
// then adds and removes only its own files.
struct installedCompanion {
  std::optional<support::temporaryFolder> ownFolder;  // none under Wine
  std::optional<support::installedStandIn> standIn;
  std::map<std::string, std::string> environment;  // what the plugin is started with

  installedCompanion() {
    const char* given = std::getenv("VAREK_E2E_LOCALAPPDATA");
    const char* windowsStandIn = std::getenv("VAREK_E2E_COMPANION");
    if (given && *given && windowsStandIn && *windowsStandIn) {
      standIn.emplace(given, windowsStandIn);
    } else {
      ownFolder.emplace("/tmp/varek e2e XXXXXX");
      const auto localAppData = ownFolder->path() / "Users" / "Zoë Ñúñez" / "AppData" / "Local";
      standIn.emplace(localAppData);
      environment["LOCALAPPDATA"] = localAppData.string();
    }
  }

  // The arguments of each start.
  std::vector<std::vector<std::string>> starts() const {
    std::vector<std::vector<std::string>> arguments;
    for (const auto& start : standIn->starts()) arguments.push_back(start.arguments);
    return arguments;
  }
};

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
