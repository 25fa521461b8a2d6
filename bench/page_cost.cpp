// What one page of keys costs the plugin, as a whole process: N keys appear
// (willAppear for K0..K{N-1}) against a companion that answers at once,
// back to back (written as one run of frames, as a host sends a page) or
// paced (each on its own, on a grid of the pace). Counted from the first
// event until a settle time after the last: the state reads the companion
// served and the setTitle messages the host received; and when every key
// had had a title, and the longest a key waited for its first. Every round
// of every pace starts a fresh plugin, so each page is the first the
// plugin shows.
//
// The plugin refreshes every 1.2 s and heartbeats every 2 s on the grid of
// its ticker, which it starts as it registers; with no key on screen its
// refresh reads nothing. The page is sent just after the refresh tick at
// 2.4 s, and counting ends before the one at 3.6 s: no periodic tick, and
// no heartbeat (2 s, 4 s), falls in the window, so what is counted is the
// page's own cost. A window too long for that gap is flagged on its line.
//
// Usage: page_cost [KEYS] [ROUNDS] [PACES_MS] [--mix]
//   PACES_MS  comma-separated gaps between events, 0 for back to back
//   --mix     the keys cycle through every action instead of all being
//             connection keys

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/json/parse.hpp>

#include "machine_load.hpp"
#include "must.hpp"
#include "plugin_process.hpp"
#include "running_companion.hpp"
#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace varek;

namespace {

// The plugin's own refresh period; the window is placed by it.
constexpr auto refreshPeriod = 1200ms;
// The refresh ticks that the window lies between, the second and third
// (2.4 s and 3.6 s), leave a gap with no heartbeat: those come at 2 s and 4 s.
constexpr int ticksBefore = 2;
// A tick fires a little after its grid time, and the ticker's creation is
// known only to within its start-up heartbeat: the window keeps clear of both.
constexpr auto openingMargin = 50ms;
constexpr auto closingMargin = 20ms;
constexpr auto settle = 400ms;

constexpr std::string_view everyAction[] = {
    "com.varek.cad.connection",          "com.varek.cad.unit-status", "com.varek.cad.unit-activity",
    "com.varek.cad.assignment-progress", "com.varek.cad.acknowledge", "com.varek.cad.current-call",
    "com.varek.cad.clear-call",          "com.varek.cad.emergency",   "com.varek.cad.open",
};

std::string contextOf(int key) {
  // Appended rather than "K" + ...: GCC 12 warns falsely (-Wrestrict) on that.
  std::string context = "K";
  context += std::to_string(key);
  return context;
}

double ms(steady_clock::duration d) {
  return duration<double, std::milli>(d).count();
}

// Heartbeats as the companion saw them: where the plugin's ticker grid lies.
class heartbeatLog {
 public:
  void add(const sim::servedRequest& r) {
    if (r.target != "/v1/streamdeck/heartbeat") return;
    std::lock_guard lock(mu_);
    seen_.push_back(r.firstByte);
  }
  std::optional<steady_clock::time_point> firstSince(steady_clock::time_point since) {
    std::lock_guard lock(mu_);
    for (const auto at : seen_)
      if (at >= since) return at;
    return std::nullopt;
  }

 private:
  std::mutex mu_;
  std::vector<steady_clock::time_point> seen_;
};

struct roundFigures {
  double sentMs = 0;
  // Counts, or their medians over rounds.
  double reads = 0;
  double titles = 0;
  std::optional<double> everyTitledMs;  // none when a key got no title in the window
  std::size_t titled = 0;
  double longestWaitMs = 0;
  std::uint64_t heartbeats = 0;  // in the window: none, or the window was misplaced
  bool crossesTick = false;
  bool exitedCleanly = false;
};

std::string paceName(double paceMs) {
  if (paceMs <= 0) return "back to back";
  std::ostringstream name;
  name << paceMs << " ms apart";
  return name.str();
}

void printLine(const std::string& label, double paceMs, int keys, const roundFigures& f) {
  std::printf("%s%s, events sent in %.1f ms, state reads %g, titles %g (T/N = %.1f N), ",
              label.c_str(), paceName(paceMs).c_str(), f.sentMs, f.reads, f.titles,
              f.titles / keys);
  if (f.everyTitledMs)
    std::printf("every key titled after %.1f ms", *f.everyTitledMs);
  else
    std::printf("only %zu of %d keys titled", f.titled, keys);
  std::printf(", longest first-title wait %.1f ms", f.longestWaitMs);
  if (f.crossesTick) std::printf("  [window crosses the 3.6 s refresh tick: its read is counted]");
  if (f.heartbeats)
    std::printf("  [%llu heartbeats in the window]", static_cast<unsigned long long>(f.heartbeats));
  std::printf("\n");
}

// The setTitle messages received up to the window's end, and each key's first.
void readTitles(const peers::wsPeer& deck, int keys, steady_clock::time_point windowEnd,
                std::vector<std::optional<steady_clock::time_point>>& firstTitle, double& titles) {
  std::unordered_map<std::string, int> index;
  for (int i = 0; i < keys; ++i) index.emplace(contextOf(i), i);
  const auto count = deck.messageCount();
  for (std::size_t m = 1; m < count; ++m) {
    const auto at = deck.arrivedAt(m);
    if (at > windowEnd) break;
    boost::system::error_code ec;
    const auto parsed = boost::json::parse(deck.message(m), ec);
    if (ec || !parsed.is_object()) continue;
    const auto& message = parsed.as_object();
    const auto* event = message.if_contains("event");
    const auto* context = message.if_contains("context");
    if (!event || !context || !event->is_string() || !context->is_string()) continue;
    if (event->get_string() != "setTitle") continue;
    const auto key = index.find(std::string(context->get_string()));
    if (key == index.end()) continue;
    ++titles;
    if (!firstTitle[key->second]) firstTitle[key->second] = at;
  }
}

roundFigures onePage(support::runningCompanion& companion, heartbeatLog& heartbeats, int keys,
                     double paceMs, bool mix) {
  auto deckStarted = peers::wsPeer::start();
  if (!deckStarted) {
    std::fprintf(stderr, "page: no host: %s\n", deckStarted.error().text().c_str());
    std::exit(1);
  }
  auto& deck = **deckStarted;
  const auto launched = steady_clock::now();
  support::pluginProcess plugin(deck.portText(), "page", "registerPlugin");
  if (!deck.waitMessages(1, 30s)) {
    std::fprintf(stderr, "page: the plugin did not register: %s\n", plugin.standardError().c_str());
    std::exit(1);
  }
  // The ticker is made after the registration is written and before the
  // start-up heartbeat is sent: its grid lies between the two.
  const auto registered = deck.arrivedAt(0);
  std::optional<steady_clock::time_point> startupHeartbeat;
  for (const auto limit = steady_clock::now() + 30s;
       !startupHeartbeat && steady_clock::now() < limit; std::this_thread::sleep_for(5ms))
    startupHeartbeat = heartbeats.firstSince(launched);
  if (!startupHeartbeat) {
    std::fprintf(stderr, "page: no start-up heartbeat: %s\n", plugin.standardError().c_str());
    std::exit(1);
  }
  const auto opens = *startupHeartbeat + ticksBefore * refreshPeriod + openingMargin;
  const auto closesBy = registered + (ticksBefore + 1) * refreshPeriod - closingMargin;

  std::vector<std::string> appear(keys);
  for (int i = 0; i < keys; ++i) {
    const auto action = mix ? everyAction[i % std::size(everyAction)] : everyAction[0];
    appear[i] = R"({"event":"willAppear","action":")" + std::string(action) + R"(","context":")" +
                contextOf(i) + R"(","payload":{"settings":{}}})";
  }
  std::vector<steady_clock::time_point> sentAt(keys);
  const auto pace = duration_cast<steady_clock::duration>(duration<double, std::milli>(paceMs));

  std::this_thread::sleep_until(opens);
  const auto before = companion.counters();
  const auto first = steady_clock::now();
  if (paceMs <= 0) {
    // As a host sends a page: every frame written as soon as the last is,
    // with no hand-over to the bench's thread between them (a wait that
    // alone spreads the page over several state reads).
    std::fill(sentAt.begin(), sentAt.end(), first);
    support::must(deck.sendTexts(appear), "willAppear");
  }
  for (int i = 0; paceMs > 0 && i < keys; ++i) {
    std::this_thread::sleep_until(first + i * pace);
    // Taken as the event is handed to the host's connection: a wait for the
    // host's thread counts against the plugin, never for it.
    sentAt[i] = steady_clock::now();
    support::must(deck.sendText(appear[i]), "willAppear");
  }
  const auto last = steady_clock::now();
  const auto windowEnd = last + settle;
  std::this_thread::sleep_until(windowEnd);
  const auto after = companion.counters();

  roundFigures f;
  f.sentMs = ms(last - first);
  f.reads = static_cast<double>(after.stateRequests - before.stateRequests);
  f.heartbeats = after.heartbeats - before.heartbeats;
  f.crossesTick = windowEnd > closesBy;
  std::vector<std::optional<steady_clock::time_point>> firstTitle(keys);
  readTitles(deck, keys, windowEnd, firstTitle, f.titles);
  steady_clock::time_point lastFirst = first;
  for (int i = 0; i < keys; ++i) {
    if (!firstTitle[i]) continue;
    ++f.titled;
    lastFirst = std::max(lastFirst, *firstTitle[i]);
    f.longestWaitMs = std::max(f.longestWaitMs, ms(*firstTitle[i] - sentAt[i]));
  }
  if (f.titled == static_cast<std::size_t>(keys)) f.everyTitledMs = ms(lastFirst - first);

  support::must(deck.sendClose(1000, "", 30s), "close");
  const auto status = plugin.waitForExit(30s);
  f.exitedCleanly = status == 0;
  if (!f.exitedCleanly)
    std::fprintf(stderr, "page: the plugin ended with %d: %s\n", status ? *status : -1,
                 plugin.standardError().c_str());
  return f;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool mix = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--mix")
      mix = true;
    else
      positional.emplace_back(argv[i]);
  }
  const int keys = positional.size() > 0 ? std::atoi(positional[0].c_str()) : 200;
  const int rounds = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 3;
  std::vector<double> paces;
  {
    std::istringstream list(positional.size() > 2 ? positional[2] : "0,0.5,2");
    for (std::string one; std::getline(list, one, ',');) paces.push_back(std::atof(one.c_str()));
  }
  if (keys < 1 || rounds < 1 || paces.empty()) {
    std::fprintf(stderr, "usage: page_cost [KEYS] [ROUNDS] [PACES_MS] [--mix]\n");
    return 2;
  }

  heartbeatLog heartbeats;
  sim::serverSettings settings;
  settings.served = [&heartbeats](const sim::servedRequest& r) { heartbeats.add(r); };
  auto started = support::runningCompanion::start(sim::shiftStartState(), settings);
  if (!started) {
    std::fprintf(stderr, "page: %s (is port 17891 taken?)\n", started.error().text().c_str());
    return 1;
  }
  auto& companion = **started;

  std::printf(
      "%d keys (%s), %d rounds, a fresh plugin for each; counted until %lld ms after "
      "the last event\n",
      keys, mix ? "every action in turn" : "connection", rounds,
      static_cast<long long>(settle.count()));
  std::printf("load at start: %s\n", support::loadLine().c_str());
  std::vector<std::vector<roundFigures>> figures(paces.size());
  bool clean = true;
  for (int round = 1; round <= rounds; ++round) {
    // Pace after pace within a round, so that the machine's moods fall on
    // every pace alike.
    for (std::size_t p = 0; p < paces.size(); ++p) {
      const auto f = onePage(companion, heartbeats, keys, paces[p], mix);
      clean = clean && f.exitedCleanly && f.everyTitledMs;
      printLine("round " + std::to_string(round) + ": ", paces[p], keys, f);
      std::fflush(stdout);
      figures[p].push_back(f);
    }
  }
  std::printf("load at end:   %s\n", support::loadLine().c_str());

  std::printf("median of %d rounds:\n", rounds);
  for (std::size_t p = 0; p < paces.size(); ++p) {
    std::vector<double> sent, reads, titles, every, longest;
    roundFigures m;
    m.titled = static_cast<std::size_t>(keys);
    for (const auto& f : figures[p]) {
      sent.push_back(f.sentMs);
      reads.push_back(f.reads);
      titles.push_back(f.titles);
      if (f.everyTitledMs) every.push_back(*f.everyTitledMs);
      // A round that left keys untitled speaks for the pace.
      m.titled = std::min(m.titled, f.titled);
      longest.push_back(f.longestWaitMs);
      m.crossesTick = m.crossesTick || f.crossesTick;
      m.heartbeats += f.heartbeats;
    }
    m.sentMs = median(sent);
    m.reads = median(reads);
    m.titles = median(titles);
    if (every.size() == figures[p].size()) m.everyTitledMs = median(every);
    m.longestWaitMs = median(longest);
    printLine("", paces[p], keys, m);
  }
  return clean ? 0 : 1;
}
