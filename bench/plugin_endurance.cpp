// The whole plugin over a long run, as a dispatcher's PC sees it: 32 keys on
// screen, a press every second, and every five minutes a minute of slow
// answers and a companion that goes away for 40 seconds and comes back.
// Reports the plugin's memory, threads, descriptors and CPU minute by
// minute, how long presses wait for their mark, and how soon the titles
// come back after the companion does; then judges its goals. The Stream
// Deck peer and the companion run in this process, beside the plugin's.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cad_state.hpp"
#include "catalogue/catalogue.hpp"
#include "endurance_deck.hpp"
#include "endurance_keys.hpp"
#include "endurance_report.hpp"
#include "endurance_schedule.hpp"
#include "installed_stand_in.hpp"
#include "machine_load.hpp"
#include "must.hpp"
#include "plugin_process.hpp"
#include "process_figures.hpp"
#include "running_companion.hpp"
#include "scenario.hpp"
#include "server.hpp"
#include "temporary_folder.hpp"
#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace varek;
using namespace varek::bench;

namespace {

processSample sample(pid_t plugin) {
  const auto status = support::statusOf(plugin);
  return {status.residentKb, status.threads, support::openDescriptors(plugin),
          support::memoryMappings(plugin), support::cpuSeconds(plugin)};
}

// The end figures once the plugin is calm: the fewest threads and
// descriptors over a second, so that a call in flight is not counted.
processSample calmSample(pid_t plugin) {
  processSample calm = sample(plugin);
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(100ms);
    calm.threads = std::min(calm.threads, support::statusOf(plugin).threads);
    calm.descriptors = std::min(calm.descriptors, support::openDescriptors(plugin));
  }
  const auto last = sample(plugin);
  calm.residentKb = last.residentKb;
  calm.mappings = last.mappings;
  calm.cpuSeconds = last.cpuSeconds;
  return calm;
}

// Running totals; a minute's row shows what they grew by.
struct totals {
  double cpuSeconds = 0;
  std::size_t titles = 0;
  std::uint64_t stateRequests = 0;
  std::size_t launches = 0;
};

// What the minute in progress has seen so far.
struct minuteTally {
  totals atStart;
  int threadsLow = 0, threadsHigh = 0, descriptorsLow = 0, descriptorsHigh = 0;
  bool empty = true;

  void add(int threads, int descriptors) {
    threadsLow = empty ? threads : std::min(threadsLow, threads);
    threadsHigh = std::max(threadsHigh, threads);
    descriptorsLow = empty ? descriptors : std::min(descriptorsLow, descriptors);
    descriptorsHigh = std::max(descriptorsHigh, descriptors);
    empty = false;
  }

  minuteRecord close(int minute, phase kind, const processSample& end, const totals& now) const {
    return {
        .minute = minute,
        .kind = kind,
        .atEnd = end,
        .threadsLow = threadsLow,
        .threadsHigh = threadsHigh,
        .descriptorsLow = descriptorsLow,
        .descriptorsHigh = descriptorsHigh,
        .cpuSeconds = now.cpuSeconds - atStart.cpuSeconds,
        .titles = now.titles - atStart.titles,
        .stateRequests = now.stateRequests - atStart.stateRequests,
        .launches = static_cast<int>(now.launches - atStart.launches),
        .load = support::machineLoad(),
    };
  }
};

// The companion leaves, returns, slows down or speeds up as the plan says.
status changePhase(phase from, phase to, const endurancePlan& plan,
                   support::runningCompanion& companion, deckObserver& observer) {
  if (from == phase::away) {
    if (auto back = companion.comeBack(); !back) return back;
    observer.companionBack(steady_clock::now());
  }
  if (to == phase::away) {
    companion.goAway();
    observer.companionLeft(steady_clock::now());
  }
  sim::misbehaviour answers;
  answers.delay = to == phase::slow ? plan.slowAnswer : 0ms;
  companion.misbehave(answers);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
  if (minutes < 1) {
    std::fprintf(stderr, "usage: plugin_endurance [MINUTES]   (default 60)\n");
    return 2;
  }
  const endurancePlan plan;
  // The plugin's launcher starts %LOCALAPPDATA%\VAREK Companion\VAREKCompanion.exe;
  // here it finds a stand-in that only records each start.
  const support::temporaryFolder localAppData("/tmp/varek-endurance-XXXXXX");
  const support::installedStandIn standIn(localAppData.path());

  // The CAD as the shift has it once a call has come in, so that every
  // kind of key has something to act on.
  auto cad = sim::shiftStartState();
  sim::applyShiftStep(cad, 1, sim::utcNow());
  auto opened = support::runningCompanion::start(cad);
  if (!opened) {
    std::fprintf(stderr, "endurance: %s (is port 17891 taken?)\n", opened.error().text().c_str());
    return 2;
  }
  auto& companion = **opened;

  auto started = peers::wsPeer::start();
  if (!started) {
    std::fprintf(stderr, "endurance: %s\n", started.error().text().c_str());
    return 2;
  }
  auto& deck = **started;
  support::pluginProcess plugin(deck.portText(), "endurance", "registerPlugin",
                                {{"LOCALAPPDATA", localAppData.path().string()}});
  if (!deck.waitMessages(1)) {
    std::fprintf(stderr, "endurance: the plugin did not register; it said: %s\n",
                 plugin.standardError().c_str());
    return 2;
  }

  const auto keys = enduranceKeys();
  deckObserver observer(deck, keys, [&companion](const deckKey& key) {
    companionState state;
    (void)decodeState(companion.state(), state);
    return titleFor(key.action, &key.settings, state);
  });
  for (const auto& key : keys) support::must(deck.sendText(willAppear(key)), "willAppear");
  if (!observer.waitEveryKeyTitled(20s)) {
    std::fprintf(stderr, "endurance: not every key got a title; the plugin said: %s\n",
                 plugin.standardError().c_str());
    return 2;
  }
  std::vector<const deckKey*> pressed;
  for (const auto& key : keys)
    if (key.pressed) pressed.push_back(&key);

  std::printf("%s\n%s",
              introduction(plan, minutes, plugin.pid(), keys.size(), pressed.size()).c_str(),
              tableHeader().c_str());

  runRecord run;
  run.keys = static_cast<int>(keys.size());
  run.pressedKeys = static_cast<int>(pressed.size());
  run.cycleMinutes = static_cast<int>(plan.cycle.count() / 60);
  run.loadAtStart = support::loadLine();
  run.origin = steady_clock::now();
  run.start = sample(plugin.pid());
  std::printf("%s", sampleRow("start", run.start, support::machineLoad()).c_str());
  std::fflush(stdout);

  const auto totalsNow = [&](double cpuSeconds) {
    return totals{cpuSeconds, observer.titles(), companion.counters().stateRequests,
                  standIn.starts().size()};
  };
  minuteTally tally{.atStart = totalsNow(run.start.cpuSeconds)};
  std::size_t rowsPrinted = 0;
  const auto printRows = [&](std::size_t upTo) {
    const auto presses = observer.presses();
    for (; rowsPrinted < upTo; ++rowsPrinted)
      std::printf("%s", minuteRow(run.minutes[rowsPrinted], presses).c_str());
    std::fflush(stdout);
  };

  phase now = phase::normal;
  const int total = minutes * 60;
  for (int s = 0; s <= total; ++s) {
    std::this_thread::sleep_until(run.origin + seconds(s));
    if (s > 0 && s % 60 == 0) {
      const auto end = sample(plugin.pid());
      tally.add(end.threads, end.descriptors);
      const int minute = s / 60 - 1;
      const auto now = totalsNow(end.cpuSeconds);
      run.minutes.push_back(tally.close(minute, plan.ofMinute(minute), end, now));
      tally = {.atStart = now};
    }
    if (s % 60 == 11 && s > 60) printRows(static_cast<std::size_t>(s / 60));
    if (s == total) break;

    const phase next = plan.at(seconds(s));
    if (next != now) {
      if (auto changed = changePhase(now, next, plan, companion, observer); !changed) {
        std::fprintf(stderr, "endurance: %s\n", changed.error().text().c_str());
        return 2;
      }
      now = next;
    }

    if (plan.pressesAt(seconds(s))) {
      const deckKey& key = *pressed[static_cast<std::size_t>(s) % pressed.size()];
      observer.pressing(key, s / 60, now, steady_clock::now());
      support::must(deck.sendText(keyDown(key)), "keyDown");
      support::must(deck.sendText(keyUp(key)), "keyUp");
    }
    tally.add(support::statusOf(plugin.pid()).threads, support::openDescriptors(plugin.pid()));
  }

  // The last presses' marks, then the figures of a calm plugin.
  const auto waitedFrom = steady_clock::now();
  while (observer.pressesWithoutMark() > 0 && steady_clock::now() - waitedFrom < 10s)
    std::this_thread::sleep_for(100ms);
  printRows(run.minutes.size());
  run.end = calmSample(plugin.pid());
  run.seconds = duration<double>(steady_clock::now() - run.origin).count();
  std::printf("%s", sampleRow("end", run.end, support::machineLoad()).c_str());

  run.presses = observer.presses();
  run.absences = observer.absences();
  for (const auto& start : standIn.starts()) run.launchLines.push_back(start.argumentLine());
  run.launches = static_cast<int>(run.launchLines.size());
  run.offlineTitlesWhileUp = observer.offlineTitlesWhileUp();
  run.marksWithoutPress = observer.marksWithoutPress();
  run.pluginErrors = plugin.standardErrorLines();
  run.loadAtEnd = support::loadLine();
  run.driverCpuSeconds = support::cpuSeconds(getpid());
  run.driverPeakKb = support::statusOf(getpid()).peakResidentKb;

  const auto goals = judge(run);
  std::printf("%s%s", summary(run).c_str(), goalLines(goals).c_str());
  std::fflush(stdout);

  support::must(deck.sendClose(1000, "", 5s), "close");
  plugin.waitForExit(5s);
  const bool failed =
      std::any_of(goals.begin(), goals.end(), [](const goal& g) { return g.judged && !g.pass; });
  return failed ? 1 : 0;
}
