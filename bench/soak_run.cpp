/*
 * Drives one program through idle refreshing while playing both its neighbours, the Stream Deck
 * host and the companion. soakPart starts the companion, then the host, then the program, shows
 * the keys, waits for their burst of titles to end and takes baselines, so the idle figures are
 * differences from that point. The steps after it keep a fixed order: press shares are worked out
 * before the bench makes calls of its own, and page switches come last because they leave state
 * reads slow. Results gather in the caller's soakFigures. Failures throw, but a press without an
 * answer ends the bench.
 */
#include "soak_run.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "catalogue/catalogue.hpp"
#include "client_for.hpp"
#include "companion/client.hpp"
#include "press_share.hpp"
#include "process_figures.hpp"
#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;

namespace varek::bench {
namespace {

// Fractional milliseconds on the steady clock, which a change of the system time does not move.
double millisecondsSince(steady_clock::time_point t) {
  return duration<double, std::milli>(steady_clock::now() - t).count();
}

// Contexts run from k0 to k31, and switchPages builds the same names to take these keys away
// again. With 32 keys over nine kinds, the first five kinds get four keys and the other four get
// three.
void showKeys(peers::wsPeer& deck) {
  const char* kinds[] = {"connection",          "unit-status", "unit-activity",
                         "assignment-progress", "acknowledge", "current-call",
                         "clear-call",          "emergency",   "open"};
  for (int k = 0; k < soakKeys; ++k)
    (void)deck.sendText(R"({"event":"willAppear","action":"com.varek.cad.)" +
                        std::string(kinds[k % 9]) + R"(","context":"k)" + std::to_string(k) +
                        R"(","payload":{"settings":{}}})");
}

// Counts over the half-open range of message indexes [from, to), so a count taken earlier with
// messageCount() serves directly as a bound.
std::size_t titlesBetween(const peers::wsPeer& deck, std::size_t from, std::size_t to) {
  std::size_t titles = 0;
  for (std::size_t i = from; i < to; ++i)
    if (deck.message(i).find(R"("event":"setTitle")") != std::string::npos) ++titles;
  return titles;
}

// Until the host has had no message for a while: a program that refreshes
// on each key's appearance sends its titles in a burst that ends within
// milliseconds.
void waitUntilQuiet(const peers::wsPeer& deck) {
  // The quiet period counts from the start too, so a program that sends nothing is let go after
  // about 300 ms. One that never falls quiet is let go after about 5 s.
  constexpr milliseconds quietFor = 300ms, atMost = 5s;
  const auto start = steady_clock::now();
  auto count = deck.messageCount();
  auto lastChange = start;
  while (steady_clock::now() - start < atMost && steady_clock::now() - lastChange < quietFor) {
    std::this_thread::sleep_for(20ms);
    if (const auto now = deck.messageCount(); now != count) {
      count = now;
      lastChange = steady_clock::now();
    }
  }
}

// Ends the whole bench rather than throwing, so the caller's figures are lost and no table
// follows.
[[noreturn]] void noOkMark(const benchProgram& program, int press,
                           support::pluginProcess& process) {
  std::fprintf(stderr, "soak: %s press %d got no OK mark (pid %d); it said: %s\n",
               program.name.c_str(), press, process.pid(), process.standardError().c_str());
  // Gives a crashing program a second to finish, so its status can be told. A printed -1 means it
  // had not ended by then.
  const auto status = process.waitForExit(1s);
  std::fprintf(stderr, "soak: %s status %d\n", program.name.c_str(), status ? *status : -1);
  // With SOAK_HOLD set to any value, the bench stays for a minute, leaving time to look at the
  // process by the pid printed above.
  if (std::getenv("SOAK_HOLD")) std::this_thread::sleep_for(60s);
  // _Exit runs no destructors and no exit handlers, so nothing here waits for the companion's
  // thread or the program.
  std::_Exit(1);
}

// Presses, one after another: the time from keyDown to the first message
// about the pressed context, which is the OK mark (or the alert).
std::vector<timedPress> press(const benchProgram& program, peers::wsPeer& deck,
                              support::pluginProcess& process, soakFigures& figures) {
  std::vector<timedPress> presses;
  for (int i = 0; i < soakPresses; ++i) {
    // Taken before the keyDown goes out, so an answer that arrives at once still lies at or after
    // this index.
    const auto before = deck.messageCount();
    const auto t = steady_clock::now();
    (void)deck.sendText(R"({"event":"keyDown","action":"com.varek.cad.open","context":"press"})");
    for (std::size_t seen = before;; ++seen) {
      // The 5 s apply to the next message of any kind, not to the press as a whole: titles from a
      // refresh in between start the wait anew.
      if (!deck.waitMessages(seen + 1, 5s)) noOkMark(program, i, process);
      const std::string message = deck.message(seen);
      if (message.find(R"("context":"press")") == std::string::npos) continue;
      presses.push_back({t, steady_clock::now()});
      figures.pressMs.push_back(millisecondsSince(t));
      // An alert is timed like an OK mark but not counted here, so okMarks below the number of
      // presses shows that some were refused.
      if (message.find(R"("event":"showOk")") != std::string::npos) ++figures.okMarks;
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  return presses;
}

// A press that could not be paired adds nothing, so these two lists stay equally long but may be
// shorter than pressMs.
void addShares(const std::vector<std::optional<pressShare>>& shares, soakFigures& figures) {
  for (const auto& share : shares) {
    if (!share) continue;
    figures.pressCompanionMs.push_back(share->companionMs);
    figures.pressOwnMs.push_back(share->ownMs);
    figures.pressesAnotherRead += share->anotherRead;
  }
}

// The same two calls a press makes, from the bench.
void timeCompanion(soakFigures& figures) {
  const testing::threadedClient http;
  for (int i = 0; i < soakPresses; ++i) {
    companionState state;
    const auto t = steady_clock::now();
    (void)testing::getAndWait(http, "/v1/state", state);
    (void)testing::postAndWait(http, "/v1/actions",
                               actionRequest{"nav.open", "", "mdt", "streamdeck"});
    figures.companionThroughClientMs.push_back(millisecondsSince(t));
  }
}

// What the companion served, as it timed it, from its own thread.
class serviceLog {
 public:
  void add(const sim::servedRequest& request) {
    std::lock_guard lock(mu_);
    served_.push_back(request);
  }
  // Hands out a copy made under the lock, so the caller can walk it while the companion's thread
  // goes on adding.
  std::vector<sim::servedRequest> served() const {
    std::lock_guard lock(mu_);
    return served_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<sim::servedRequest> served_;
};

// The closing quote belongs to the match: without it, a title for page1-10 would also count for
// page1-1.
bool isTitleOf(const std::string& message, const std::string& context) {
  return message.find(R"("context":")" + context + "\"") != std::string::npos &&
         message.find(R"("event":"setTitle")") != std::string::npos;
}

// The keys on screen give way to a page of new ones while every state read
// takes half a second; with pressed, a key of the new page is pressed
// right behind it.
void switchPage(peers::wsPeer& deck, support::runningCompanion& companion, int page,
                std::vector<std::string>& onScreen, bool pressed, soakFigures& figures) {
  // All three baselines are read before the first message goes out, so reads, actions and titles
  // that follow at once are counted.
  const auto readsBefore = companion.counters().stateRequests;
  const auto actionsBefore = companion.counters().actions;
  const auto from = deck.messageCount();
  for (const auto& context : onScreen)
    (void)deck.sendText(R"({"event":"willDisappear","action":"com.varek.cad.connection",)"
                        R"("context":")" +
                        context + R"("})");
  onScreen.clear();
  for (int k = 0; k < soakKeys; ++k) {
    onScreen.push_back("page" + std::to_string(page) + "-" + std::to_string(k));
    (void)deck.sendText(R"({"event":"willAppear","action":"com.varek.cad.connection",)"
                        R"("context":")" +
                        onScreen.back() + R"(","payload":{"settings":{}}})");
  }
  // The clock starts after the last willAppear was sent, so the time to send the page is not part
  // of pageTitledMs.
  const auto appeared = steady_clock::now();
  const std::string pressContext = "page" + std::to_string(page) + "-press";
  if (pressed)
    (void)deck.sendText(R"({"event":"keyDown","action":"com.varek.cad.open","context":")" +
                        pressContext + R"("})");
  const auto pressedAt = steady_clock::now();

  std::vector<bool> titled(onScreen.size());
  std::size_t untitled = onScreen.size(), titles = 0, seen = from;
  // Without a press both start out true, and the loop then waits for titles alone.
  bool acted = !pressed, marked = !pressed;
  while ((untitled > 0 || !acted || !marked) && steady_clock::now() - appeared < 20s) {
    // The counter is polled about every 2 ms, so the time noted can be late by about that much.
    if (!acted && companion.counters().actions > actionsBefore) {
      acted = true;
      figures.pagePressActionMs.push_back(millisecondsSince(pressedAt));
    }
    for (const auto count = deck.messageCount(); seen < count; ++seen) {
      const std::string message = deck.message(seen);
      if (!marked && message.find(R"("context":")" + pressContext + "\"") != std::string::npos) {
        marked = true;
        figures.pagePressMarkMs.push_back(millisecondsSince(pressedAt));
      }
      // Counting stops once no key is untitled. Repeated titles before that do count, so
      // pageTitles can exceed 32 for a page.
      for (std::size_t k = 0; k < onScreen.size() && untitled > 0; ++k) {
        if (!isTitleOf(message, onScreen[k])) continue;
        ++titles;
        if (!titled[k]) {
          titled[k] = true;
          if (--untitled == 0) {
            figures.pageTitledMs.push_back(millisecondsSince(appeared));
            // State reads since before the switch, up to the last key's first title. One read per
            // key would give 32; a lower figure means keys shared reads.
            figures.pageReads.push_back(
                static_cast<double>(companion.counters().stateRequests - readsBefore));
            figures.pageTitles.push_back(static_cast<double>(titles));
          }
        }
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  if (untitled > 0 || !acted || !marked)
    throw std::runtime_error("soak: page " + std::to_string(page) +
                             " was not all titled or its "
                             "press not answered within 20 s");
  // The refresh after the press, and a tick, before the next page.
  std::this_thread::sleep_for(1500ms);
}

void switchPages(peers::wsPeer& deck, support::runningCompanion& companion, soakFigures& figures) {
  sim::misbehaviour slow;
  slow.only = sim::route::state;
  slow.delay = slowStateRead;
  // Stays in force for the rest of the companion's life, which is why timeCompanion has to run
  // before this.
  companion.misbehave(slow);
  std::vector<std::string> onScreen;
  for (int k = 0; k < soakKeys; ++k) {
    onScreen.emplace_back("k");
    onScreen.back() += std::to_string(k);
  }
  // Pages 0 and 2 come without a press, pages 1 and 3 with one.
  for (int page = 0; page < soakPages; ++page)
    switchPage(deck, companion, page, onScreen, page % 2 == 1, figures);
}

}  // namespace

std::unique_ptr<support::runningCompanion> startCompanion(sim::serverSettings settings) {
  auto started = support::runningCompanion::start(sim::shiftStartState(), std::move(settings));
  if (!started) throw std::runtime_error(started.error().text() + " (is port 17891 taken?)");
  return std::move(*started);
}

void soakPart(const benchProgram& program, seconds length, bool withPresses, soakFigures& into) {
  // Declared before the companion, and so destroyed after it: the callback below holds a reference
  // to this log.
  serviceLog log;
  sim::serverSettings timed;
  timed.served = [&log](const sim::servedRequest& request) { log.add(request); };
  const auto companion = startCompanion(std::move(timed));
  auto started = peers::wsPeer::start();
  if (!started) throw std::runtime_error("soak: " + started.error().text());
  auto& deck = **started;
  const auto process = launch(program, deck.portText(), "soak", "registerPlugin");
  // The first message from the program is taken as its registration, whatever it says.
  if (!deck.waitMessages(1))
    throw std::runtime_error("soak: " + program.name + " did not register");
  const auto stateRequests = [&companion] { return companion->counters().stateRequests; };

  // Read after registration, so start-up cost stays out of appearanceCpuSeconds. The quiet wait
  // below is included in it.
  const double cpuBeforeKeys = support::cpuSeconds(process->pid());
  showKeys(deck);
  waitUntilQuiet(deck);
  const auto start = steady_clock::now();
  const double cpuAtStart = support::cpuSeconds(process->pid());
  into.appearanceCpuSeconds += cpuAtStart - cpuBeforeKeys;
  ++into.appearances;
  const auto requestsAtStart = stateRequests();
  const auto messagesAtStart = deck.messageCount();
  // Memory is read in the first part only: later parts would read the
  // same new process again.
  const bool readMemory = into.residentAtTenSeconds == 0;
  // Sampled about once a second, so a part runs past its length by up to a second or so, and a
  // peak between two samples goes unseen.
  while (steady_clock::now() - start < length) {
    std::this_thread::sleep_for(1s);
    const long rss = support::statusOf(process->pid()).residentKb;
    into.residentPeak = std::max(into.residentPeak, rss);
    // Met at about the tenth sample. A part shorter than ten seconds can leave the figure at 0,
    // and the next part then tries again.
    if (readMemory && into.residentAtTenSeconds == 0 && steady_clock::now() - start >= 10s) {
      into.residentAtTenSeconds = rss;
      into.privateAtTenSeconds = support::privateKilobytes(process->pid());
      into.anonymousAtTenSeconds = support::anonymousKilobytes(process->pid());
    }
  }
  into.cpuSeconds += support::cpuSeconds(process->pid()) - cpuAtStart;
  // Overwritten by each part, so the last one's figure remains, while CPU time, reads and titles
  // add up.
  into.residentFinal = support::statusOf(process->pid()).residentKb;
  into.stateRequests += stateRequests() - requestsAtStart;
  into.titles += titlesBetween(deck, messagesAtStart, deck.messageCount());

  if (withPresses) {
    const auto presses = press(program, deck, *process, into);
    // The log is copied before timeCompanion runs, so it holds no calls made by the bench itself.
    addShares(sharesOf(presses, log.served()), into);
    timeCompanion(into);
    switchPages(deck, *companion, into);
  }

  (void)deck.sendClose(1000, "", 5s);
  process->waitForExit(5s);
}

}  // namespace varek::bench
