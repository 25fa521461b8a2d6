/*
 * Tests the launcher without real time or real programs. A fake world supplies hooks bound to
 * itself, so a test sets its clock, variable and file, calls tryStartCompanion, and counts the
 * starts recorded. The number of environment reads tells a refused call from one that went on but
 * found nothing to start, because the launcher reads the variable right after its claim. The last
 * two tests call it from several threads.
 */
#include "companion/launcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <thread>
#include <vector>

namespace varek {
namespace {

using namespace std::chrono_literals;
using clock = companionLauncher::clock;

// A world the test controls: a clock it sets, one environment variable, a
// set of files, and a record of every start.
class fakeWorld {
 public:
  // Not atomic, so a test changes it only while no other thread is calling the launcher.
  clock::time_point now = clock::time_point{} + 7s;  // shortly after boot
  std::optional<std::string> localAppData = R"(C:\Users\u\AppData\Local)";
  bool installed = true;

  std::atomic<int> environmentReads{0};
  std::mutex mu;
  std::vector<std::pair<std::string, std::vector<std::string>>> starts;

  // The hooks capture this, so the world must outlive the launcher built from them; each test
  // declares it first.
  companionLauncher::hooks hooks() {
    return {
        .now = [this] { return now; },
        .environment =
            [this](std::string_view name) {
              ++environmentReads;
              return name == "LOCALAPPDATA" ? localAppData : std::nullopt;
            },
        .fileStatus = [this](const std::string& path) -> status {
          if (installed) return {};
          return error("status of " + path + ": no such file");
        },
        .start = [this](const std::string& path, std::span<const std::string> arguments) -> status {
          // The launcher calls start without holding its own lock, so the record needs one.
          std::lock_guard lock(mu);
          starts.emplace_back(path, std::vector<std::string>(arguments.begin(), arguments.end()));
          return {};
        },
        .paths = platform::pathStyle::windows,
    };
  }
  std::size_t startCount() {
    std::lock_guard lock(mu);
    return starts.size();
  }
};

TEST(LauncherTest, StartsTheInstalledCompanionInTheBackgroundAtOnce) {
  fakeWorld world;
  companionLauncher launcher(world.hooks());
  launcher.tryStartCompanion();
  ASSERT_EQ(world.startCount(), 1u);
  EXPECT_EQ(world.starts[0].first,
            R"(C:\Users\u\AppData\Local\VAREK Companion\VAREKCompanion.exe)");
  EXPECT_EQ(world.starts[0].second, std::vector<std::string>{"--background"});
}

TEST(LauncherTest, TriesAtMostOnceEvery30Seconds) {
  struct intervalCase {
    std::vector<std::chrono::milliseconds> failedFetchesAt;
    std::size_t wantStarts;
  };
  // The interval runs from the last claimed attempt, not from the last call: of 0, 10, 20, 30, 40,
  // 59 and 60 seconds, those at 0, 30 and 60 start, and 29999 ms is still too early.
  const intervalCase cases[] = {
      {{0s, 29s}, 1},          {{0s, 30s}, 2},
      {{0s, 29999ms, 30s}, 2}, {{0s, 10s, 20s, 30s, 40s, 59s, 60s}, 3},
      {{0s, 31s, 62s}, 3},
  };
  for (const auto& c : cases) {
    fakeWorld world;
    const auto start = world.now;
    companionLauncher launcher(world.hooks());
    for (const auto at : c.failedFetchesAt) {
      world.now = start + at;
      launcher.tryStartCompanion();
    }
    EXPECT_EQ(world.startCount(), c.wantStarts) << c.failedFetchesAt.back().count();
  }
}

TEST(LauncherTest, AnAttemptThatCannotStartStillCounts) {
  for (const std::optional<std::string>& root :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    fakeWorld world;
    world.localAppData = root;
    companionLauncher launcher(world.hooks());
    launcher.tryStartCompanion();
    EXPECT_EQ(world.startCount(), 0u);
    world.localAppData = R"(C:\Users\u\AppData\Local)";
    world.now += 29s;
    launcher.tryStartCompanion();
    EXPECT_EQ(world.startCount(), 0u);
    // Still one read: the call at 29 seconds was refused by the clock, although the variable was
    // set by then.
    EXPECT_EQ(world.environmentReads, 1);
    world.now += 1s;
    launcher.tryStartCompanion();
    EXPECT_EQ(world.startCount(), 1u);
  }
}

TEST(LauncherTest, ACompanionInstalledAMomentLaterWaitsFor30Seconds) {
  fakeWorld world;
  world.installed = false;
  companionLauncher launcher(world.hooks());
  launcher.tryStartCompanion();
  EXPECT_EQ(world.startCount(), 0u);
  world.installed = true;
  world.now += 1s;
  launcher.tryStartCompanion();
  EXPECT_EQ(world.startCount(), 0u);
  // Now 1 + 29 = 30 seconds after the failed attempt, which set lastStart although no file was
  // found.
  world.now += 29s;
  launcher.tryStartCompanion();
  EXPECT_EQ(world.startCount(), 1u);
}

TEST(LauncherTest, OfCallersAtTheSameTimeOnlyOneGoesOn) {
  fakeWorld world;
  companionLauncher launcher(world.hooks());
  constexpr int callers = 16;
  std::barrier together(callers);
  std::vector<std::thread> threads;
  for (int i = 0; i < callers; ++i) {
    threads.emplace_back([&] {
      // Releases the 16 threads together, so that their claims really compete.
      together.arrive_and_wait();
      launcher.tryStartCompanion();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(world.startCount(), 1u);
  EXPECT_EQ(world.environmentReads, 1);
}

// The lock guards only the clock test: a start that takes long does not
// hold back a caller that is merely told it is too early.
TEST(LauncherTest, AStartUnderWayHoldsNoLock) {
  fakeWorld world;
  auto hooks = world.hooks();
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  hooks.start = [&](const std::string&, std::span<const std::string>) -> status {
    entered.set_value();
    released.wait();
    return {};
  };
  companionLauncher launcher(hooks);
  std::thread starting([&] { launcher.tryStartCompanion(); });
  entered.get_future().wait();
  // The fake clock has not moved, so this call is refused and returns at once. If a lock were held
  // during the start, it would wait until release and the 10 seconds would run out.
  auto second = std::async(std::launch::async, [&] { launcher.tryStartCompanion(); });
  EXPECT_EQ(second.wait_for(10s), std::future_status::ready);
  release.set_value();
  starting.join();
}

}  // namespace
}  // namespace varek
