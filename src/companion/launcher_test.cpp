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

// One attempt, with whatever start it led to over.
void attemptAndSettle(companionLauncher& launcher) {
  launcher.tryStartCompanion();
  launcher.waitForStart();
}

TEST(LauncherTest, StartsTheInstalledCompanionInTheBackgroundAtOnce) {
  fakeWorld world;
  companionLauncher launcher(world.hooks());
  attemptAndSettle(launcher);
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
      attemptAndSettle(launcher);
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
    attemptAndSettle(launcher);
    EXPECT_EQ(world.startCount(), 0u);
    world.localAppData = R"(C:\Users\u\AppData\Local)";
    world.now += 29s;
    attemptAndSettle(launcher);
    EXPECT_EQ(world.startCount(), 0u);
    EXPECT_EQ(world.environmentReads, 1);
    world.now += 1s;
    attemptAndSettle(launcher);
    EXPECT_EQ(world.startCount(), 1u);
  }
}

TEST(LauncherTest, ACompanionInstalledAMomentLaterWaitsFor30Seconds) {
  fakeWorld world;
  world.installed = false;
  companionLauncher launcher(world.hooks());
  attemptAndSettle(launcher);
  EXPECT_EQ(world.startCount(), 0u);
  world.installed = true;
  world.now += 1s;
  attemptAndSettle(launcher);
  EXPECT_EQ(world.startCount(), 0u);
  world.now += 29s;
  attemptAndSettle(launcher);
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
      together.arrive_and_wait();
      launcher.tryStartCompanion();
    });
  }
  for (auto& t : threads) t.join();
  launcher.waitForStart();
  EXPECT_EQ(world.startCount(), 1u);
  EXPECT_EQ(world.environmentReads, 1);
}

// The caller only claims the attempt: the start goes on on a thread of its
// own, however long the system takes to create the process, and callers
// meanwhile are told at once that it is too early. One held up past the 30
// seconds is not joined by another.
TEST(LauncherTest, AStartUnderWayHoldsUpNoCaller) {
  fakeWorld world;
  auto hooks = world.hooks();
  std::promise<std::thread::id> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  const auto recordStart = hooks.start;
  std::atomic<int> starts{0};
  hooks.start = [&](const std::string& path, std::span<const std::string> arguments) -> status {
    if (starts++ == 0) {
      entered.set_value(std::this_thread::get_id());
      // Bounded, so that a start made on the caller's thread fails the
      // test instead of holding it for good.
      (void)released.wait_for(20s);
    }
    return recordStart(path, arguments);
  };
  companionLauncher launcher(hooks);
  launcher.tryStartCompanion();
  EXPECT_NE(entered.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(world.startCount(), 0u);  // still held
  world.now += 1s;
  launcher.tryStartCompanion();
  world.now += 29s;
  launcher.tryStartCompanion();
  release.set_value();
  launcher.waitForStart();
  EXPECT_EQ(world.startCount(), 1u);
  EXPECT_EQ(world.environmentReads, 1);

  world.now += 30s;
  attemptAndSettle(launcher);
  EXPECT_EQ(world.startCount(), 2u);
}

}  // namespace
}  // namespace varek
