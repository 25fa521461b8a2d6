/*
 * Turns the records of a run into text: an introduction, table rows, verdicts on the goals and a
 * summary. Nothing here prints or changes a record; each function returns what it made. judge and
 * summary both work from the whole runRecord and take the end of the first cycle as the memory
 * baseline, so a change to that baseline belongs in both. They use the position in run.minutes as
 * the minute's number, which needs the minutes stored in order from 0 without gaps, and
 * cycleMinutes must be at least 1.
 */
#include "endurance_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace varek::bench {
namespace {

using std::chrono::duration;

// The attribute has the compiler check the arguments against the pattern, as it does for printf.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // Text beyond 511 characters is cut off, which is why longer texts are joined from several
  // calls.
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

double milliseconds(benchClock::duration d) {
  return duration<double, std::milli>(d).count();
}

double seconds(benchClock::duration d) {
  return duration<double>(d).count();
}

// m:ss of the run.
std::string clockOf(const runRecord& run, benchClock::time_point t) {
  // Adding a half rounds to the nearest second: 125.6 s becomes 126 and prints as 2:06.
  const auto s = static_cast<long>(seconds(t - run.origin) + 0.5);
  return format("%ld:%02ld", s / 60, s % 60);
}

// With a count of 0 the two times are not measurements; callers test the count before showing
// them.
struct latency {
  std::size_t count = 0;
  double median = 0, p99 = 0;
};

template <class Wanted>
latency latencyOf(const std::vector<pressRecord>& presses, Wanted wanted) {
  // Presses without a mark have no time and are left out, so these figures say nothing of them;
  // they are counted apart.
  std::vector<double> ms;
  for (const auto& p : presses)
    if (wanted(p) && p.toMark) ms.push_back(milliseconds(*p.toMark));
  if (ms.empty()) return {};
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    // Picks the measured value nearest to the rank, without interpolating. Of 60 sorted values the
    // median is index 30 (29.5 + 0.5) and p99 is index 58 (58.41 + 0.5, cut to a whole number),
    // the second largest.
    const auto i = static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1) + 0.5);
    return ms[std::min(i, ms.size() - 1)];
  };
  return {ms.size(), at(0.5), at(0.99)};
}

std::string percent(double part, double whole) {
  // The signed change from whole to part: 10500 against 10000 gives "+5.0 %". A whole of zero has
  // no ratio and gives a dash.
  return whole > 0 ? format("%+.1f %%", 100.0 * (part - whole) / whole) : "-";
}

}  // namespace

std::string introduction(const endurancePlan& plan, int minutes, int pid, std::size_t keys,
                         std::size_t pressed) {
  const auto at = [](std::chrono::seconds s) {
    // The plan's times are shown as m:ss, so 210 s reads 3:30.
    return format("%ld:%02ld", static_cast<long>(s.count() / 60),
                  static_cast<long>(s.count() % 60));
  };
  return format(
             "plugin endurance: %d min, plugin pid %d, %zu keys on screen, %zu pressed in turn\n",
             minutes, pid, keys, pressed) +
         format("every %ld min: answers %ld ms late %s-%s, companion away %s-%s (port closed)\n",
                static_cast<long>(plan.cycle.count() / 60),
                static_cast<long>(plan.slowAnswer.count()), at(plan.slowFrom).c_str(),
                at(plan.slowFrom + plan.slowFor).c_str(), at(plan.awayFrom).c_str(),
                at(plan.awayFrom + plan.awayFor).c_str()) +
         format(
             "no presses for %ld s after each return, so that the refresh ticker alone brings "
             "the titles back\n",
             static_cast<long>(plan.quietAfterReturn.count())) +
         "rows come 11 s after their minute ends, once its presses have had their marks\n";
}

std::string tableHeader() {
  return " min  phase     RSS kB  maps  threads      fds   CPU %  titles   GETs  presses    OK "
         "alert"
         " none    p50 ms    p99 ms  launches  load\n";
}

std::string sampleRow(const char* label, const processSample& s, double load) {
  // The widths match those of minuteRow, so that the columns line up; change both together.
  // Figures that only a whole minute can have are shown as dashes.
  return format(
      "%4s  %-6s  %8ld  %4d  %7d  %7d  %6s  %6s  %5s  %7s  %4s %5s %4s  %8s  %8s  %8s  %4.2f\n", "",
      label, s.residentKb, s.mappings, s.threads, s.descriptors, "-", "-", "-", "-", "-", "-", "-",
      "-", "-", "-", load);
}

std::string minuteRow(const minuteRecord& m, const std::vector<pressRecord>& presses) {
  int sent = 0, ok = 0, alert = 0, none = 0;
  for (const auto& p : presses) {
    // A press belongs to the minute it was sent in, even if its mark came in the next one. The row
    // has to be made after those marks are in, or they show up under none.
    if (p.minute != m.minute) continue;
    ++sent;
    if (!p.toMark)
      ++none;
    else
      ++(p.ok ? ok : alert);
  }
  const auto l = latencyOf(presses, [&](const pressRecord& p) { return p.minute == m.minute; });
  // A minute without any mark shows dashes instead of a latency of zero.
  const auto ms = [&](double v) { return l.count ? format("%.1f", v) : std::string("-"); };
  const auto range = [](int low, int high) { return format("%d-%d", low, high); };
  // Minutes are stored from 0 and shown from 1. CPU time is given as a share of one core over 60
  // s: 0.9 s used reads 1.50.
  return format(
      "%4d  %-6s  %8ld  %4d  %7s  %7s  %6.2f  %6zu  %5llu  %7d  %4d %5d %4d  %8s  %8s  %8d  "
      "%4.2f\n",
      m.minute + 1, std::string(nameOf(m.kind)).c_str(), m.atEnd.residentKb, m.atEnd.mappings,
      range(m.threadsLow, m.threadsHigh).c_str(),
      range(m.descriptorsLow, m.descriptorsHigh).c_str(), 100.0 * m.cpuSeconds / 60.0, m.titles,
      static_cast<unsigned long long>(m.stateRequests), sent, ok, alert, none, ms(l.median).c_str(),
      ms(l.p99).c_str(), m.launches, m.load);
}

std::vector<goal> judge(const runRecord& run) {
  std::vector<goal> goals;
  // A goal that the run is too short to judge is still listed, with its first field false, and
  // goalLines shows it as SKIP.
  const bool longEnough = run.minutes.size() >= 2;

  // Memory: every figure after the first cycle within 5 % of the one at
  // its end. Only then has every kind of minute been seen once, so a step
  // before it is not a leak.
  const auto cycle = static_cast<std::size_t>(run.cycleMinutes);
  // At least one minute past the first cycle is needed for a comparison: with a cycle of 5
  // minutes, a run of 6.
  if (run.minutes.size() <= cycle) {
    goals.push_back(
        {false, true, format("memory: needs a run of more than %d minutes", run.cycleMinutes)});
  } else {
    const auto base = static_cast<double>(run.minutes[cycle - 1].atEnd.residentKb);
    // The limit holds both ways. With a base of 20000 kB, 21100 kB is outside, and so is 18900 kB.
    const auto within = [base](long kb) {
      return std::abs(static_cast<double>(kb) - base) <= 0.05 * base;
    };
    long low = run.end.residentKb, high = run.end.residentKb;
    std::string firstOutside = within(run.end.residentKb) ? "" : "; outside at the end";
    // Walks backwards, from the last minute down to the first one after the cycle. Each minute
    // outside overwrites the text, so the earliest of them is the one left at the end; with 8
    // minutes and a cycle of 5 it visits indices 7, 6 and 5.
    for (std::size_t i = run.minutes.size(); i-- > cycle;) {
      const auto& m = run.minutes[i];
      low = std::min(low, m.atEnd.residentKb);
      high = std::max(high, m.atEnd.residentKb);
      if (!within(m.atEnd.residentKb))
        firstOutside = format("; first outside after minute %d (%s)", m.minute + 1,
                              std::string(nameOf(m.kind)).c_str());
    }
    goals.push_back(
        {true, firstOutside.empty(),
         format("memory: resident %.0f kB at the end of the first %d-minute cycle, then %ld to "
                "%ld kB (%s to %s)%s; goal within 5 %%",
                base, run.cycleMinutes, low, high, percent(static_cast<double>(low), base).c_str(),
                percent(static_cast<double>(high), base).c_str(), firstOutside.c_str())});
  }

  // Descriptors: the fewest open in each minute (a leak raises the floor)
  // no higher than in the first cycle; not in slow minutes, whose 1-second
  // answers keep a call or two open the whole time. The first cycle, not
  // its first minute: the companion connections kept for later calls (at
  // most two, with the I/O context of each) are made as calls first
  // overlap, and the floor settles only then.
  if (!longEnough) {
    goals.push_back({false, true, "descriptors: need a run of 2 minutes or more"});
  } else {
    // The first minute sets the starting baseline whatever its kind, and the sample at the end of
    // the run starts the later figure, so that even a run within one cycle has something to
    // compare.
    int base = run.minutes[0].descriptorsLow;
    int high = run.end.descriptors;
    for (std::size_t i = 1; i < run.minutes.size(); ++i) {
      if (run.minutes[i].kind == phase::slow) continue;
      // Minutes of the first cycle raise the baseline, later ones the figure held against it.
      // Floors of 12 and 14 in the cycle and of 14 and 15 after it give 14 and 15, and the goal
      // fails.
      int& bound = i < cycle ? base : high;
      bound = std::max(bound, run.minutes[i].descriptorsLow);
    }
    goals.push_back({true, high <= base,
                     format("descriptors: fewest open in a minute of the first %d-minute cycle: "
                            "at most %d; in later minutes (slow ones aside) and at the end: at "
                            "most %d; goal flat",
                            run.cycleMinutes, base, high)});
  }

  const auto unmarked = std::count_if(run.presses.begin(), run.presses.end(),
                                      [](const pressRecord& p) { return !p.toMark; });
  goals.push_back({true, unmarked == 0,
                   format("marks: %ld of %zu presses got no mark within the run (goal none)",
                          static_cast<long>(unmarked), run.presses.size())});
  // A mark that no press is waiting for tells the dispatcher of an action
  // that was not asked for, or twice of one that was.
  goals.push_back({true, run.marksWithoutPress == 0,
                   format("marks for no press: %zu (goal none)", run.marksWithoutPress)});

  int returns = 0;
  double worst = 0;
  bool allBack = true;
  for (const auto& a : run.absences) {
    // An absence that was still going on has no return to judge. A return without a recovery time
    // fails the goal, however quick the others were.
    if (!a.back) continue;
    ++returns;
    if (!a.titlesBackAfter) {
      allBack = false;
      continue;
    }
    worst = std::max(worst, seconds(*a.titlesBackAfter));
  }
  // Without any return the goal is skipped: worst would still be 0 and would look like a perfect
  // recovery.
  if (returns == 0)
    goals.push_back({false, true, "recovery: the companion never came back in this run"});
  else
    goals.push_back(
        {true, allBack && worst <= 2.0,
         allBack ? format("recovery: every title back within %.2f s of the companion's return, "
                          "over %d return(s) (goal 2 s)",
                          worst, returns)
                 : std::string("recovery: after a return some titles never came back (see "
                               "\"companion away\" above)")});
  return goals;
}

std::string goalLines(const std::vector<goal>& goals) {
  std::string text;
  for (const auto& g : goals)
    text += std::string(!g.judged ? "SKIP" : g.pass ? "PASS" : "FAIL") + "  " + g.text + "\n";
  return text;
}

std::string summary(const runRecord& run) {
  std::string text = "\nsummary\n";
  // An empty label keeps its width, so that a further line of the same entry lines up under the
  // first.
  const auto line = [&](const char* label, const std::string& body) {
    text += format("  %-17s%s\n", label, body.c_str());
  };
  line("run", format("%.1f min, %d keys on screen, %d of them pressed in turn, a press a second",
                     run.seconds / 60, run.keys, run.pressedKeys));
  line("machine", "at start: " + run.loadAtStart);
  line("", "at end:   " + run.loadAtEnd);

  const long base = run.minutes.empty() ? 0 : run.minutes[0].atEnd.residentKb;
  // Resident memory is known only at the start, at each minute's end and at the end of the run, so
  // a peak in between does not show. The thread and descriptor maxima also take in the highs
  // sampled within each minute.
  long high = std::max(run.start.residentKb, run.end.residentKb);
  int mostThreads = std::max(run.start.threads, run.end.threads);
  int mostDescriptors = std::max(run.start.descriptors, run.end.descriptors);
  for (const auto& m : run.minutes) {
    high = std::max(high, m.atEnd.residentKb);
    mostThreads = std::max(mostThreads, m.threadsHigh);
    mostDescriptors = std::max(mostDescriptors, m.descriptorsHigh);
  }
  line("resident memory", format("start %ld kB, at 1 min %ld kB, end %ld kB, highest sample %ld kB",
                                 run.start.residentKb, base, run.end.residentKb, high));
  // Past the first cycle every kind of minute has been seen once: growth
  // from there on is what a leak looks like, a step before it is not.
  const auto cycleEnd = static_cast<std::size_t>(run.cycleMinutes);
  if (run.minutes.size() > cycleEnd) {
    const long after = run.minutes[cycleEnd - 1].atEnd.residentKb;
    line("",
         format(
             "after the first %d-minute cycle %ld kB (the memory goal's baseline), at the end "
             "%ld kB (%s)",
             run.cycleMinutes, after, run.end.residentKb,
             percent(static_cast<double>(run.end.residentKb), static_cast<double>(after)).c_str()));
  }
  line("mappings",
       format("start %d, at 1 min %d, end %d (thread stacks and malloc arenas)", run.start.mappings,
              run.minutes.empty() ? 0 : run.minutes[0].atEnd.mappings, run.end.mappings));
  line("threads", format("start %d, end %d, most seen %d (sampled every second)", run.start.threads,
                         run.end.threads, mostThreads));
  line("descriptors", format("start %d, at 1 min %d, end %d, most seen %d", run.start.descriptors,
                             run.minutes.empty() ? 0 : run.minutes[0].atEnd.descriptors,
                             run.end.descriptors, mostDescriptors));

  // The samples hold CPU time since the process started, so the run's share is the difference. The
  // minute records already hold differences and can be added up.
  const double cpu = run.end.cpuSeconds - run.start.cpuSeconds;
  std::string byPhase;
  for (const phase p : {phase::normal, phase::slow, phase::away}) {
    double used = 0;
    int count = 0;
    for (const auto& m : run.minutes)
      if (m.kind == p) used += m.cpuSeconds, ++count;
    // Averaged over all minutes of the kind: 1.8 s used in three slow minutes is 1.8 of 180 s, or
    // 1.00 %. A kind that did not occur is left out, which also avoids dividing by zero.
    if (count)
      byPhase += format("%s%s minutes %.2f %%", byPhase.empty() ? "" : ", ",
                        std::string(nameOf(p)).c_str(), 100.0 * used / (60.0 * count));
  }
  line("CPU", format("%.2f s user+sys over %.0f s: %.2f %% of one core", cpu, run.seconds,
                     100.0 * cpu / run.seconds));
  if (!byPhase.empty()) line("", byPhase);

  std::size_t ok = 0, alert = 0, alertWhileUp = 0, unmarked = 0;
  for (const auto& p : run.presses) {
    if (!p.toMark) {
      ++unmarked;
    } else if (p.ok) {
      ++ok;
    } else {
      ++alert;
      // The phase is the one in which the press was sent. Slow minutes count here too, since the
      // companion does answer in them, only late.
      if (p.when != phase::away) ++alertWhileUp;
    }
  }
  line("presses",
       format("%zu: %zu OK, %zu alert (%zu of them while the companion answered), "
              "%zu without a mark; %zu marks for no press",
              run.presses.size(), ok, alert, alertWhileUp, unmarked, run.marksWithoutPress));
  // A phase without marked presses prints no line, so the label goes to the first line really
  // printed and not to the first phase.
  bool first = true;
  for (const phase p : {phase::normal, phase::slow, phase::away}) {
    const auto l = latencyOf(run.presses, [p](const pressRecord& r) { return r.when == p; });
    if (!l.count) continue;
    line(first ? "keyDown to mark" : "",
         format("%-7s median %8.2f ms, p99 %8.2f ms  (%zu presses)",
                (std::string(nameOf(p)) + ":").c_str(), l.median, l.p99, l.count));
    first = false;
  }

  for (const auto& a : run.absences) {
    std::string what = clockOf(run, a.left);
    // An absence with a return reads "4:00-4:40: ", one without reads "4:00 on: ".
    what += a.back ? format("-%s: ", clockOf(run, *a.back).c_str()) : std::string(" on: ");
    what += a.offlineShownAfter
                ? format("connection keys offline after %.2f s", seconds(*a.offlineShownAfter))
                : std::string("connection keys never all showed offline");
    // Three outcomes after a return: every title came back, the watch ended with some keys
    // missing, or the watch was still running when the record was taken.
    if (a.back)
      what += a.titlesBackAfter ? format("; every title back %.2f s after the return",
                                         seconds(*a.titlesBackAfter))
              : a.watchEnded    ? format("; %zu title(s) not back", a.notBack.size())
                                : std::string("; titles still coming back");
    line("companion away", what);
    for (const auto& key : a.notBack) line("", "  not back: " + key);
  }

  int launchesWhileAway = 0;
  // Launches are counted by minute, so one made in the same minute as an absence, but before or
  // after it, counts as made during it.
  for (const auto& m : run.minutes)
    if (m.kind == phase::away) launchesWhileAway += m.launches;
  line("launch attempts",
       format("%d (%d in minutes with an absence, %d at other times); 2 expected per 40 s "
              "absence",
              run.launches, launchesWhileAway, run.launches - launchesWhileAway));
  if (!run.launchLines.empty())
    line("", "the stand-in was started with \"" + run.launchLines.front() + "\"");
  line("offline titles", format("%zu while the companion answered", run.offlineTitlesWhileUp));

  // The plugin's lines, the most frequent first.
  std::map<std::string, int> counted;
  for (const auto& e : run.pluginErrors) ++counted[e];
  // The count comes first in the pair, so comparing whole pairs puts the most frequent first;
  // lines with equal counts follow in reverse order of their text.
  std::vector<std::pair<int, std::string>> errors;
  for (const auto& [e, count] : counted) errors.emplace_back(count, e);
  std::sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a > b; });
  line("plugin stderr", format("%zu lines", run.pluginErrors.size()));
  constexpr std::size_t shown = 8;
  for (std::size_t i = 0; i < errors.size() && i < shown; ++i)
    line("", format("%5d x %s", errors[i].first, errors[i].second.c_str()));
  // Counts distinct texts, unlike the total above: with 11 different lines, 8 are shown and 3 are
  // left.
  if (errors.size() > shown) line("", format("and %zu other lines", errors.size() - shown));

  line("the driver",
       format("%.1f s CPU (%.2f %% of one core), peak %ld kB; Stream Deck peer and "
              "companion included",
              run.driverCpuSeconds, 100.0 * run.driverCpuSeconds / run.seconds, run.driverPeakKb));
  return text + "\n";
}

}  // namespace varek::bench
