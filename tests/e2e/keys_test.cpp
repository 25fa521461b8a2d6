// What the keys show: titles as keys come and go and their settings change,
// and the offline path with the launcher.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "e2e_fixture.hpp"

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

// A stand-in companion executable under a LOCALAPPDATA with a space in its
// path: it records its arguments when the plugin starts it.
struct installedCompanion {
  std::filesystem::path localAppData;
  std::filesystem::path record;

  installedCompanion() {
    char base[] = "/tmp/varek e2e XXXXXX";
    localAppData = mkdtemp(base);
    record = localAppData / "started";
    const auto folder = localAppData / "VAREK Companion";
    std::filesystem::create_directories(folder);
    const auto exe = folder / "VAREKCompanion.exe";
    std::ofstream(exe) << "#!/bin/sh\necho \"$@\" >> '" << record.string() << "'\n";
    chmod(exe.c_str(), 0755);
  }
  ~installedCompanion() { std::filesystem::remove_all(localAppData); }

  std::vector<std::string> starts() const {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(Keys, OfflineMarksConnectionKeysAndStartsTheCompanionOnce) {
  installedCompanion installed;
  ASSERT_NO_FATAL_FAILURE(launch({{"LOCALAPPDATA", installed.localAppData.string()}}));
  send("willAppear", "C1", "com.varek.cad.connection");
  send("willAppear", "C2", "com.varek.cad.connection");
  send("willAppear", "U", "com.varek.cad.unit-status");
  EXPECT_TRUE(titleBecomes("C1", "COMPANION\nOFFLINE"));
  EXPECT_TRUE(titleBecomes("C2", "COMPANION\nOFFLINE"));
  // Several failed refreshes later, still one start: the next is 30 s away.
  ASSERT_TRUE(eventually([&] { return count("setTitle", "C1") >= 5; }));
  EXPECT_EQ(installed.starts(), std::vector<std::string>{"--background"});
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
