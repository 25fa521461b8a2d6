// A page of keys that appears at once, against a companion that is slow to
// tell its state: a key pressed meanwhile acts at once, and the page costs
// a state read or two, not one per key.

#include "e2e_fixture.hpp"

namespace varek::e2e {
namespace {

using PageSwitch = endToEnd;

TEST_F(PageSwitch, APressBehindAPageOfSlowRefreshesActsAtOnce) {
  constexpr int keys = 32;
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  sim::misbehaviour slowState;
  slowState.only = sim::route::state;
  slowState.delay = 500ms;
  misbehave(slowState);
  ASSERT_NO_FATAL_FAILURE(launch());

  for (int i = 0; i < keys; ++i) send("willAppear", keyContext(i), "com.varek.cad.connection");
  send("keyDown", "P", "com.varek.cad.unit-status", R"({"status":"on_scene"})");
  const auto pressed = std::chrono::steady_clock::now();

  // Its own state read and its POST: about half a second. Read only once
  // every key's refresh had ended, it would take sixteen.
  ASSERT_TRUE(eventually([&] { return counters().actions == 1; }, 8s));
  const auto acted = std::chrono::steady_clock::now() - pressed;
  ASSERT_TRUE(eventually(
      [&] {
        for (int i = 0; i < keys; ++i)
          if (titlesOf(keyContext(i)).empty()) return false;
        return true;
      },
      8s));
  const auto reads = counters().stateRequests;
  // The page's one or two, the press's own, and what the ticker and the
  // refresh after the press add while they wait.
  EXPECT_LE(reads, 8u) << "one state read per key appearing";
  // A refresh reads the state once and titles each key at most once: no
  // more than a page of titles per read. (How many reads the ticker adds
  // depends on the machine's pace; a fixed count of pages failed under the
  // sanitizers with 129 titles against 128.)
  std::size_t titles = 0;
  for (int i = 0; i < keys; ++i) titles += titlesOf(keyContext(i)).size();
  // Read after the titles, so that each title counted has its read counted.
  EXPECT_LE(titles, counters().stateRequests * keys) << "more than a page of titles per read";
  EXPECT_TRUE(eventually([&] { return count("showOk", "P") == 1; }));
  closeAndExpectQuietExit();
  std::printf(
      "the press reached the companion %lld ms after its keyDown\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(acted).count()));
}

}  // namespace
}  // namespace varek::e2e
