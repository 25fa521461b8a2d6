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
  ASSERT_TRUE(deck->sendClose(1000, "", generous));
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
  ASSERT_TRUE(deck->sendClose(1000, "", generous));
  EXPECT_EQ(plugin->waitForExit(generous), 0);
}

// Each press brings a refresh of its own 120 ms after its mark, however
// quickly the presses come. The ticker refreshes by itself every 1.2 s, at
// most once a period of its grid, so titles beyond the ten are allowed at
// that rate over however long the test took: few on a fast machine, more on
// a slow one.
TEST_F(Presses, TenQuickPressesGiveTenRefreshes) {
  constexpr std::size_t presses = 10;
  constexpr auto tickerPeriod = 1200ms;
  const auto ms = [](auto d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "C", "com.varek.cad.connection");
  ASSERT_TRUE(titleBecomes("C", "VAREK\n2A-12"));
  // Counted from just after a tick's title, a time holds at most one more
  // tick for each 1.2 s begun, however late each of them comes.
  const auto appeared = count("setTitle", "C");
  ASSERT_TRUE(eventually([&] { return count("setTitle", "C") > appeared; }));
  const auto start = std::chrono::steady_clock::now();
  const auto before = count("setTitle", "C");
  const auto refreshes = [&] { return count("setTitle", "C") - before; };

  for (std::size_t i = 0; i < presses; ++i) send("keyDown", "C", "com.varek.cad.connection");
  ASSERT_TRUE(eventually([&] { return count("showOk", "C") == presses; }));
  // The refreshes are due 120 ms after their marks and each needs a state,
  // less than a press needs: they get as long again as the presses took, and
  // 3 s more. Not much more: given time, the ticker's titles would make up
  // the count for refreshes that never came (five of them within 6 s).
  const auto marked = std::chrono::milliseconds(ms(std::chrono::steady_clock::now() - start));
  EXPECT_TRUE(eventually([&] { return refreshes() >= presses; }, marked + 3s))
      << refreshes() << " refreshes; the marks came in " << marked.count() << " ms";
  // Refreshes beyond the ten would come as soon as these did: watch one
  // ticker period more, which the allowance counts too.
  std::this_thread::sleep_for(tickerPeriod);
  const auto seen = refreshes();
  const auto took = std::chrono::steady_clock::now() - start;
  const auto allowed = presses + static_cast<std::size_t>(took / tickerPeriod) + 1;
  RecordProperty("refreshes", static_cast<int>(seen));
  RecordProperty("allowed", static_cast<int>(allowed));
  RecordProperty("ms", ms(took));
  EXPECT_GE(seen, presses);
  EXPECT_LE(seen, allowed) << "in " << ms(took) << " ms";
  closeAndExpectQuietExit();
}

}  // namespace
}  // namespace varek::e2e
