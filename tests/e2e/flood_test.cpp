// A burst of key presses against a slow companion: the plugin answers every
// press and lives on.

#include "e2e_fixture.hpp"
#include "mark_tally.hpp"

namespace varek::e2e {
namespace {

using Flood = endToEnd;

TEST_F(Flood, EveryPressOfABurstGetsOneMarkAgainstASlowCompanion) {
  constexpr std::size_t presses = 2000;
  // Every wait draws on one deadline, well inside the test's timeout (120 s,
  // tests/e2e/CMakeLists.txt), so that a run too slow fails here with its
  // counts instead of being cut off bare. It is there to catch a hang, not
  // slowness: under Wine or a sanitizer a burst comes slowly. The burst gets
  // what the steps after it do not keep for themselves.
  using ms = std::chrono::milliseconds;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  constexpr ms kept = 5s + 10s + 5s;  // to close, to exit, to count
  const auto left = [&](ms keep = 0ms) {
    return std::max(
        0ms, std::chrono::duration_cast<ms>(deadline - keep - std::chrono::steady_clock::now()));
  };
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  sim::misbehaviour slowActions;
  slowActions.only = sim::route::actions;
  slowActions.delay = 3s;
  misbehave(slowActions);
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "K", "com.varek.cad.connection");
  ASSERT_TRUE(titleBecomes("K", "VAREK\n2A-12"));

  for (std::size_t i = 0; i < presses; ++i)
    ASSERT_NO_FATAL_FAILURE(send("keyDown", "K", "com.varek.cad.connection", "null", left(kept)))
        << i << " presses sent";
  support::markTally tally("K");
  EXPECT_TRUE(eventually(
      [&] {
        tally.update(*deck);
        return tally.marks() >= presses;
      },
      left(kept)))
      << tally.ok << " OK and " << tally.alerts << " alert marks for " << presses
      << " presses; the plugin said: " << plugin->standardError();

  ASSERT_TRUE(deck->sendClose(1000, "", std::min<ms>(5s, left())));
  EXPECT_EQ(plugin->waitForExit(std::min<ms>(10s, left())), 0);
  tally.update(*deck);
  EXPECT_EQ(tally.marks(), presses);
  EXPECT_EQ(tally.others, 0u);
  // A POST that the slow companion answered too late is an alert, with its
  // line. Refreshes still under way when the host closed may find the
  // connection gone, and say so.
  std::size_t failedActions = 0;
  for (const auto& line : plugin->standardErrorLines()) {
    failedActions += line.starts_with("VAREK action failed: ");
    EXPECT_TRUE(line.starts_with("VAREK action failed: ") ||
                line.starts_with("Stream Deck send failed: "))
        << line;
  }
  EXPECT_EQ(failedActions, tally.alerts);
  // The companion applies an action once it has read the request, before
  // its delay, so one that the plugin gave up on after its 5 s deadline
  // counts as well, maybe after the alert. As many actions as presses: each
  // press's POST reached the companion once, none twice, none lost.
  EXPECT_TRUE(eventually([&] { return counters().actions >= presses; }, std::min<ms>(5s, left())))
      << counters().actions << " actions for " << presses << " presses";
  EXPECT_EQ(counters().actions, presses);
  RecordProperty("alerts", static_cast<int>(tally.alerts));
  RecordProperty("actions", static_cast<int>(counters().actions));
  RecordProperty("leftMs", static_cast<int>(left().count()));
}

}  // namespace
}  // namespace varek::e2e
