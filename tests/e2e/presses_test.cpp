// Key presses, from "keyDown" to the mark on the key and the refresh after it.

#include "e2e_fixture.hpp"

namespace varek::e2e {
namespace {

using Presses = endToEnd;

TEST_F(Presses, APressActsAndTheTitleFollows) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "A", "com.varek.cad.unit-activity", R"({"activity":"busy"})");
  ASSERT_TRUE(titleBecomes("A", "BUSY"));
  send("keyDown", "A", "com.varek.cad.unit-activity");
  ASSERT_TRUE(eventually([&] { return count("showOk", "A") == 1; }));
  EXPECT_TRUE(titleBecomes("A", "✓\nBUSY"));
  EXPECT_EQ(counters().actions, 1u);
  closeAndExpectQuietExit();
}

TEST_F(Presses, AnUnregisteredKeyPressesAsTheEventSays) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  send("keyDown", "X", "com.varek.cad.unit-status", R"({"status":"out_of_service"})");
  ASSERT_TRUE(eventually([&] { return count("showOk", "X") == 1; }));
  const auto state = companion->withSimulator([](sim::simulator& s) { return s.state(); });
  EXPECT_EQ(state.at("selectedUnit").at("status"), "out_of_service");
  closeAndExpectQuietExit();
}

TEST_F(Presses, TheBusyRuleBothWays) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  setState(R"({"authenticated":true,"selectedUnit":{"callsign":"2A-12","status":"available"},
               "activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"lunch"}]})");
  send("keyDown", "A", "com.varek.cad.unit-activity");
  ASSERT_TRUE(eventually([&] { return count("showAlert", "A") == 1; }));
  EXPECT_EQ(counters().actions, 0u);
  EXPECT_TRUE(eventually([&] {
    return plugin->standardErrorLines() ==
           std::vector<std::string>{
               "VAREK action failed: Busy activity is not enabled for this community"};
  }));

  setState(R"({"authenticated":true,"selectedUnit":{"callsign":"2A-12","status":"available"},
               "activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"BUSY"}]})");
  send("keyDown", "A", "com.varek.cad.unit-activity");
  ASSERT_TRUE(eventually([&] { return count("showOk", "A") == 1; }));
  EXPECT_EQ(counters().actions, 1u);
  ASSERT_FALSE(deck->sendClose(1000, "", generous));
  EXPECT_EQ(plugin->waitForExit(generous), 0);
}

TEST_F(Presses, RefusalsAreLoggedWithTheCompanionsWords) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  struct row {
    sim::misbehaviour refusal;
    std::string line;
  };
  const row rows[] = {
      {refusing(sim::route::actions, 409, "Unit is not assigned"),
       "VAREK action failed: Unit is not assigned"},
      {refusing(sim::route::actions, 500), "VAREK action failed: Companion 500"},
      {refusing(sim::route::actions, 409, "Unit is busy\nPress again to confirm"),
       "VAREK action failed: Unit is busy\\nPress again to confirm"},
  };
  std::size_t presses = 0;
  for (const auto& r : rows) {
    misbehave(r.refusal);
    send("keyDown", "K", "com.varek.cad.clear-call");
    ++presses;
    ASSERT_TRUE(eventually([&] { return count("showAlert", "K") == presses; }));
    EXPECT_TRUE(eventually([&] { return plugin->standardErrorLines().size() == presses; }));
    EXPECT_EQ(plugin->standardErrorLines().back(), r.line);
  }
  ASSERT_FALSE(deck->sendClose(1000, "", generous));
  EXPECT_EQ(plugin->waitForExit(generous), 0);
}

TEST_F(Presses, TenQuickPressesGiveTenRefreshes) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "C", "com.varek.cad.connection");
  ASSERT_TRUE(titleBecomes("C", "VAREK\n2A-12"));
  const auto before = count("setTitle", "C");
  for (int i = 0; i < 10; ++i) send("keyDown", "C", "com.varek.cad.connection");
  ASSERT_TRUE(eventually([&] { return count("showOk", "C") == 10; }));
  // The refreshes follow 120 ms after each mark; the ticker adds at most one
  // a second and a bit meanwhile.
  std::this_thread::sleep_for(1000ms);
  const auto refreshes = count("setTitle", "C") - before;
  EXPECT_GE(refreshes, 10u);
  EXPECT_LE(refreshes, 12u);
  closeAndExpectQuietExit();
}

}  // namespace
}  // namespace varek::e2e
