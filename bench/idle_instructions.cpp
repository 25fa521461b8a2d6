// The instructions a program spends at rest, counted by callgrind: the
// plugin or its floor runs under valgrind with 32 keys on screen against the
// companion simulator and, once its start-up work is over, the counters are
// zeroed and then dumped 12 s later. The window opens and closes half-way
// between two refresh ticks, which the companion sees as state reads: the
// ticks lie on a 1.2 s grid and the heartbeats on a 2 s one, so 12 s holds
// ten refreshes and six heartbeats, and neither edge falls within 0.2 s of
// either. Counts, unlike CPU time, do not change with what else the machine
// does.
//
// Usage: idle_instructions [ROUNDS] [DUMP_FOLDER]
//   The plugin (as support::pluginCommand() names it, native only) and the
//   floor in turns, ROUNDS times (2 by default), each in a fresh process.
//   With DUMP_FOLDER, each window's dump is kept there as
//   PROGRAM-ROUND.callgrind.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plugin_process.hpp"
#include "running_companion.hpp"
#include "spawned.hpp"
#include "temporary_folder.hpp"
#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace varek;

namespace {

constexpr int keys = 32;
constexpr auto refreshPeriod = 1200ms;
constexpr int periods = 10;
constexpr auto window = refreshPeriod * periods;
constexpr auto heartbeatPeriod = 2000ms;
constexpr int heartbeats = window / heartbeatPeriod;
// About how long callgrind_control takes to have a command carried out.
constexpr auto controlSpan = 250ms;
// Everything that the keys' appearance set off, the first titles and the
// refreshes it asked for, is over well within this, even at callgrind's pace.
constexpr auto settle = 6s;
// valgrind starts a program tens of times more slowly than it runs natively.
constexpr auto registrationLimit = 60s;

struct program {
  std::string name;
  std::vector<std::string> command;
};

// The companion's view of a program's rest: when each state read and each
// heartbeat came.
class servedLog {
 public:
  void add(const sim::servedRequest& request) {
    std::lock_guard lock(mu_);
    if (request.target == "/v1/state") reads_.push_back(request.firstByte);
    if (request.target == "/v1/streamdeck/heartbeat") heartbeats_.push_back(request.firstByte);
  }
  std::optional<steady_clock::time_point> lastRead() const {
    std::lock_guard lock(mu_);
    return last(reads_);
  }
  std::optional<steady_clock::time_point> lastHeartbeat() const {
    std::lock_guard lock(mu_);
    return last(heartbeats_);
  }
  int readsBetween(steady_clock::time_point from, steady_clock::time_point to) const {
    std::lock_guard lock(mu_);
    return countBetween(reads_, from, to);
  }
  int heartbeatsBetween(steady_clock::time_point from, steady_clock::time_point to) const {
    std::lock_guard lock(mu_);
    return countBetween(heartbeats_, from, to);
  }

 private:
  static std::optional<steady_clock::time_point> last(
      const std::vector<steady_clock::time_point>& times) {
    if (times.empty()) return std::nullopt;
    return times.back();
  }
  static int countBetween(const std::vector<steady_clock::time_point>& times,
                          steady_clock::time_point from, steady_clock::time_point to) {
    return static_cast<int>(
        std::count_if(times.begin(), times.end(), [&](auto at) { return at >= from && at < to; }));
  }

  mutable std::mutex mu_;
  std::vector<steady_clock::time_point> reads_, heartbeats_;
};

void showKeys(peers::wsPeer& deck) {
  const char* kinds[] = {"connection",          "unit-status", "unit-activity",
                         "assignment-progress", "acknowledge", "current-call",
                         "clear-call",          "emergency",   "open"};
  for (int k = 0; k < keys; ++k)
    if (!deck.sendText(R"({"event":"willAppear","action":"com.varek.cad.)" +
                       std::string(kinds[k % 9]) + R"(","context":"k)" + std::to_string(k) +
                       R"(","payload":{"settings":{}}})"))
      throw std::runtime_error("the host could not send willAppear");
}

// callgrind_control's status: 0 when valgrind took the command.
int control(const char* option, pid_t pid, const std::filesystem::path& folder) {
  // spawnProcess opens the files it is given but makes none.
  const auto said = (folder / "control.txt").string(), failed = (folder / "control.err").string();
  std::ofstream{said}, std::ofstream{failed};
  const pid_t control =
      support::spawnProcess({"callgrind_control", option, std::to_string(pid)}, {}, said, failed);
  int status = 0;
  waitpid(control, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  std::ifstream out(said), err(failed);
  std::fprintf(stderr, "callgrind_control %s %d: %s%s\n", option, pid,
               std::string(std::istreambuf_iterator<char>(out), {}).c_str(),
               std::string(std::istreambuf_iterator<char>(err), {}).c_str());
  return 1;
}

// The newest dump in folder, which holds only this run's.
std::filesystem::path newestDump(const std::filesystem::path& folder) {
  std::optional<std::filesystem::path> newest;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (name.rfind("callgrind.out.", 0) != 0) continue;
    if (!newest || entry.last_write_time() > std::filesystem::last_write_time(*newest))
      newest = entry.path();
  }
  if (!newest) throw std::runtime_error("callgrind wrote no dump");
  return *newest;
}

unsigned long long instructionsIn(const std::filesystem::path& dump) {
  std::ifstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
      return std::stoull(line.substr(line.find(':') + 1));
  throw std::runtime_error("no totals in " + dump.string());
}

// The moment, within the next 6 s (where both grids repeat), to ask
// callgrind for the zero: the one whose command's span lies farthest from
// any refresh and heartbeat, as the latest of each the companion saw
// foretells them. The dump 12 s later then lies as far from them, since 12 s
// is a whole number of both periods.
struct quietMoment {
  steady_clock::time_point at;
  milliseconds margin;  // from the command's span to the nearest refresh or heartbeat foretold
};

quietMoment quietestMoment(const servedLog& log, const std::string& name) {
  const auto since = steady_clock::now();
  while (
      (log.lastRead().value_or(since) <= since || log.lastHeartbeat().value_or(since) <= since) &&
      steady_clock::now() - since < 3 * heartbeatPeriod)
    std::this_thread::sleep_for(10ms);
  const auto read = log.lastRead(), heartbeat = log.lastHeartbeat();
  if (!read || *read <= since || !heartbeat || *heartbeat <= since)
    throw std::runtime_error(name + " read no state or sent no heartbeat at rest");

  const auto distance = [](steady_clock::time_point t, steady_clock::time_point event,
                           milliseconds period) {
    const auto phase = duration_cast<milliseconds>(t - event).count() % period.count();
    const auto positive = phase < 0 ? phase + period.count() : phase;
    return milliseconds(std::min(positive, period.count() - positive));
  };
  const auto now = steady_clock::now();
  steady_clock::time_point best = now;
  auto bestMargin = milliseconds(-1);
  for (auto t = now + 200ms; t < now + 200ms + 6s; t += 10ms) {
    const auto middle = t + controlSpan / 2;
    const auto margin = std::min(distance(middle, *read, refreshPeriod),
                                 distance(middle, *heartbeat, heartbeatPeriod)) -
                        controlSpan / 2;
    if (margin > bestMargin) {
      bestMargin = margin;
      best = t;
    }
  }
  return {best, bestMargin};
}

// callgrind takes a command at some moment while callgrind_control runs:
// the counts of what the companion saw are read between the moments that
// bound it on each side, and are exact when the two agree.
struct restFigures {
  unsigned long long instructions = 0;  // over the window
  int readsAtLeast = 0, readsAtMost = 0;
  int heartbeatsAtLeast = 0, heartbeatsAtMost = 0;
  double zeroMs = 0, dumpMs = 0;  // how long callgrind_control took
  long long marginMs = 0;
  std::size_t hostMessages = 0;  // what the host received in the window
};

// keepAs, when not empty, is where the window's dump is copied, for
// callgrind_annotate to tell where its instructions went.
restFigures measure(const program& what, const std::filesystem::path& keepAs) {
  servedLog log;
  sim::serverSettings settings;
  settings.served = [&log](const sim::servedRequest& request) { log.add(request); };
  auto companion = support::runningCompanion::start(sim::shiftStartState(), std::move(settings));
  if (!companion) throw std::runtime_error(companion.error().text() + " (is port 17891 taken?)");
  auto started = peers::wsPeer::start();
  if (!started) throw std::runtime_error(started.error().text());
  auto& deck = **started;

  const support::temporaryFolder folder("/tmp/varek-idle-XXXXXX");
  std::vector<std::string> command{
      "valgrind", "--tool=callgrind", "--vgdb=yes",
      "--callgrind-out-file=" + (folder.path() / "callgrind.out.%p").string()};
  command.insert(command.end(), what.command.begin(), what.command.end());
  support::pluginProcess process(command, deck.portText(), "idle", "registerPlugin");
  if (!deck.waitMessages(1, registrationLimit))
    throw std::runtime_error(what.name + " did not register; it said: " + process.standardError());

  showKeys(deck);
  std::this_thread::sleep_for(settle);
  const auto [opening, margin] = quietestMoment(log, what.name);
  std::this_thread::sleep_until(opening);
  const auto zeroAsked = steady_clock::now();
  if (control("-z", process.pid(), folder.path()) != 0)
    throw std::runtime_error("callgrind did not zero " + what.name + "'s counters");
  const auto zeroed = steady_clock::now();
  const auto messagesAtZero = deck.messageCount();
  std::this_thread::sleep_until(opening + window);
  const auto dumpAsked = steady_clock::now();
  const auto messagesAtDump = deck.messageCount();
  if (control("-d", process.pid(), folder.path()) != 0)
    throw std::runtime_error("callgrind did not dump " + what.name + "'s counters");
  const auto dumped = steady_clock::now();

  restFigures figures;
  const auto dump = newestDump(folder.path());
  figures.instructions = instructionsIn(dump);
  if (!keepAs.empty())
    std::filesystem::copy_file(dump, keepAs, std::filesystem::copy_options::overwrite_existing);
  figures.hostMessages = messagesAtDump - messagesAtZero;
  figures.readsAtLeast = log.readsBetween(zeroed, dumpAsked);
  figures.readsAtMost = log.readsBetween(zeroAsked, dumped);
  figures.heartbeatsAtLeast = log.heartbeatsBetween(zeroed, dumpAsked);
  figures.heartbeatsAtMost = log.heartbeatsBetween(zeroAsked, dumped);
  figures.zeroMs = duration<double, std::milli>(zeroed - zeroAsked).count();
  figures.dumpMs = duration<double, std::milli>(dumped - dumpAsked).count();
  figures.marginMs = margin.count();
  if (process.waitForExit(0ms))
    throw std::runtime_error(what.name +
                             " ended during its rest; it said: " + process.standardError());

  (void)deck.sendClose(1000, "", 30s);
  if (!process.waitForExit(30s))
    std::fprintf(stderr, "%s did not end within 30 s of the host's close\n", what.name.c_str());
  return figures;
}

std::string countText(int atLeast, int atMost) {
  return atLeast == atMost ? std::to_string(atLeast)
                           : std::to_string(atLeast) + "-" + std::to_string(atMost);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  const std::filesystem::path keep = argc > 2 ? argv[2] : "";
  const std::vector<program> programs{{"plugin", support::pluginCommand()},
                                      {"floor", {VAREK_FLOOR_EXE}}};
  try {
    std::printf("%-7s %5s %14s %14s %6s %10s %8s %8s %9s %8s\n", "program", "round", "instructions",
                "per idle 1.2 s", "reads", "heartbeats", "zero ms", "dump ms", "margin ms",
                "messages");
    std::vector<std::vector<double>> perPeriod(programs.size());
    for (int round = 1; round <= rounds; ++round) {
      // In turns, so that a round of each comes from the same stretch of time.
      for (std::size_t p = 0; p < programs.size(); ++p) {
        const auto f = measure(
            programs[p],
            keep.empty() ? keep
                         : keep / (programs[p].name + "-" + std::to_string(round) + ".callgrind"));
        const double each = static_cast<double>(f.instructions) / periods;
        perPeriod[p].push_back(each);
        std::printf("%-7s %5d %14llu %14.0f %6s %10s %8.0f %8.0f %9lld %8zu\n",
                    programs[p].name.c_str(), round, f.instructions, each,
                    countText(f.readsAtLeast, f.readsAtMost).c_str(),
                    countText(f.heartbeatsAtLeast, f.heartbeatsAtMost).c_str(), f.zeroMs, f.dumpMs,
                    f.marginMs, f.hostMessages);
        if (f.readsAtLeast != periods || f.readsAtMost != periods ||
            f.heartbeatsAtLeast != heartbeats || f.heartbeatsAtMost != heartbeats)
          std::printf(
              "  (the window may not hold exactly %d refreshes and %d heartbeats: this "
              "round is off)\n",
              periods, heartbeats);
        std::fflush(stdout);
      }
    }
    for (int round = 0; round < rounds; ++round)
      std::printf("round %d: plugin/floor %.2f\n", round + 1,
                  perPeriod[0][round] / perPeriod[1][round]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "idle_instructions: %s\n", e.what());
    return 1;
  }
  return 0;
}
