/*
 * Prints the figures of the plugin and of the floor program side by side, with their ratio.
 * printTable draws each pair of values from the two programFigures, passing lists of samples
 * through the small statistics helpers, and hands the pair to row, which prints one line. The
 * helpers give 0 for an empty list, so figures without presses still make a full table. A note
 * below the table tells the reader how the figures were taken.
 */
#include "soak_table.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace varek::bench {
namespace {

// Picks the nearest rank, with p from 0 to 1, and sorts its own copy. For 100 values p99 is index
// 0.99 * 99 + 0.5 = 98.51, cut to 98, the second highest. For four values the median is index 2,
// the third, not the mean of the middle two.
double percentile(std::vector<double> v, double p) {
  // Without this, size() - 1 would wrap round on an empty list.
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

double median(const std::vector<double>& v) {
  return percentile(v, 0.5);
}

// min_element gives end() for an empty list, which must not be dereferenced.
double lowest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double highest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Each value is joined to its unit first, so that the two are aligned as one text in a
// 16-character column.
void row(const char* what, double plugin, double floor, const char* unit, int decimals) {
  char values[2][32];
  std::snprintf(values[0], sizeof values[0], "%.*f %s", decimals, plugin, unit);
  std::snprintf(values[1], sizeof values[1], "%.*f %s", decimals, floor, unit);
  std::printf("%-44s %16s %16s", what, values[0], values[1]);
  // A floor of 0 or less gives a dash instead of a ratio. Otherwise 30 ms against 20 ms prints
  // 1.5.
  if (floor > 0)
    std::printf(" %12.1f\n", plugin / floor);
  else
    std::printf(" %12s\n", "-");
}

}  // namespace

void printTable(const programFigures& plugin, const programFigures& floor,
                std::chrono::seconds soakLength) {
  const auto& p = plugin.soak;
  const auto& f = floor.soak;
  // Has to be the length of all parts together, since the requests and CPU seconds divided by it
  // are sums over the parts.
  const double seconds = static_cast<double>(soakLength.count());
  std::printf("keys on screen %d for %.0f s, then %d presses one after another\n\n", soakKeys,
              seconds, soakPresses);
  std::printf("%-44s %16s %16s %12s\n", "", "plugin", "floor", "plugin/floor");
  row("start-up to registration, median", median(plugin.startup.ms), median(floor.startup.ms), "ms",
      2);
  row("start-up to registration, lowest", lowest(plugin.startup.ms), lowest(floor.startup.ms), "ms",
      2);
  row("start-up to registration, highest", highest(plugin.startup.ms), highest(floor.startup.ms),
      "ms", 2);
  row("  start-ups", static_cast<double>(plugin.startup.ms.size()),
      static_cast<double>(floor.startup.ms.size()), "", 0);
  row("  exits with 0 on the host's close", plugin.startup.cleanExits, floor.startup.cleanExits, "",
      0);
  row("refreshes (state requests)", static_cast<double>(p.stateRequests),
      static_cast<double>(f.stateRequests), "", 0);
  row("  per second", static_cast<double>(p.stateRequests) / seconds,
      static_cast<double>(f.stateRequests) / seconds, "/s", 2);
  row("titles sent during the soak", static_cast<double>(p.titles), static_cast<double>(f.titles),
      "", 0);
  row("resident memory at 10 s", p.residentAtTenSeconds, f.residentAtTenSeconds, "kB", 0);
  row("private memory at 10 s", p.privateAtTenSeconds, f.privateAtTenSeconds, "kB", 0);
  row("anonymous memory at 10 s", p.anonymousAtTenSeconds, f.anonymousAtTenSeconds, "kB", 0);
  row("resident memory, peak", p.residentPeak, f.residentPeak, "kB", 0);
  row("resident memory, final", p.residentFinal, f.residentFinal, "kB", 0);
  // Seconds become milliseconds per appearance: 0.06 s over 3 appearances prints 20.000 ms. The
  // max keeps the divisor from being 0 when no part has run.
  row("CPU while the keys appear, mean",
      1000.0 * p.appearanceCpuSeconds / std::max(1, p.appearances),
      1000.0 * f.appearanceCpuSeconds / std::max(1, f.appearances), "ms", 3);
  row("CPU during the soak", p.cpuSeconds, f.cpuSeconds, "s", 3);
  // 1.2 s of CPU in a 600 s soak prints 0.2000 %. Several busy threads can bring it above 100.
  row("  % of one core", 100.0 * p.cpuSeconds / seconds, 100.0 * f.cpuSeconds / seconds, "%", 4);
  // Presses that got the alert are in these times too; the count two rows down shows how many did
  // not.
  row("keyDown to OK mark, median", median(p.pressMs), median(f.pressMs), "ms", 3);
  row("keyDown to OK mark, p99", percentile(p.pressMs, 0.99), percentile(f.pressMs, 0.99), "ms", 3);
  row("  presses answered with the OK mark", p.okMarks, f.okMarks, "", 0);
  row("companion's service of a press, median", median(p.pressCompanionMs),
      median(f.pressCompanionMs), "ms", 3);
  row("  p99", percentile(p.pressCompanionMs, 0.99), percentile(f.pressCompanionMs, 0.99), "ms", 3);
  // The median of each press's own difference, which need not equal the median press less the
  // median service.
  row("own share of a press, median", median(p.pressOwnMs), median(f.pressOwnMs), "ms", 3);
  row("  p99", percentile(p.pressOwnMs, 0.99), percentile(f.pressOwnMs, 0.99), "ms", 3);
  // addShares skips unpaired presses, so the length of this list is the number of paired ones.
  row("  presses paired with their GET and POST", static_cast<double>(p.pressOwnMs.size()),
      static_cast<double>(f.pressOwnMs.size()), "", 0);
  row("  of them beside a refresh's GET", p.pressesAnotherRead, f.pressesAnotherRead, "", 0);
  row("bench's GET + POST via the client, median", median(p.companionThroughClientMs),
      median(f.companionThroughClientMs), "ms", 3);
  row("  p99", percentile(p.companionThroughClientMs, 0.99),
      percentile(f.companionThroughClientMs, 0.99), "ms", 3);
  row("page switch: state reads, median", median(p.pageReads), median(f.pageReads), "", 0);
  row("  highest", highest(p.pageReads), highest(f.pageReads), "", 0);
  row("page switch: titles, median", median(p.pageTitles), median(f.pageTitles), "", 0);
  row("  highest", highest(p.pageTitles), highest(f.pageTitles), "", 0);
  row("page switch: every key titled, median", median(p.pageTitledMs), median(f.pageTitledMs), "ms",
      0);
  row("  highest", highest(p.pageTitledMs), highest(f.pageTitledMs), "ms", 0);
  // One run of switchPages presses two pages. For two values the median's index is 0.5 * 1 + 0.5 =
  // 1, the higher one, so this row and the next then show the same time.
  row("press on a new page: to its action, median", median(p.pagePressActionMs),
      median(f.pagePressActionMs), "ms", 0);
  row("  highest", highest(p.pagePressActionMs), highest(f.pagePressActionMs), "ms", 0);
  row("press on a new page: to its mark, median", median(p.pagePressMarkMs),
      median(f.pagePressMarkMs), "ms", 0);
  // The cast makes the count match %lld whatever integer type the platform's milliseconds use.
  std::printf(
      "\ncompanion's service of a press: its own GET of the state and POST of its action, each\n"
      "timed inside the companion simulator from the request's first byte read to its answer\n"
      "handed to the socket; own share: each press's keyDown to OK mark less its own service,\n"
      "the median and p99 of those differences; a press's GET is the one served after its\n"
      "keyDown that ended last before its POST (with a refresh's GET in that time too, a guess:\n"
      "counted above); bench's GET + POST: the same two calls through the plugin's client, made\n"
      "from the bench after the presses; CPU is every thread's time, ended ones included, while\n"
      "the keys were on screen, from when the titles that their appearance brought stopped\n"
      "coming; the soak runs in parts of about 20 s, taken in turns;\n"
      "page switch: %d pages of %d keys replace the keys on screen while each state read takes\n"
      "%lld ms, every other one with a key of it pressed at once; reads and titles from its first\n"
      "willAppear until its last key had a title (the reads of the press, of the refresh after\n"
      "it and of the ticker in that time included), times from its last willAppear (or keyDown)\n",
      soakPages, soakKeys, static_cast<long long>(slowStateRead.count()));
}

}  // namespace varek::bench
