// A burst of key presses against a slow companion, as a whole process: one
// visible key pressed 2,000 times at once while every action POST takes 3 s
// to be answered. Reports what the plugin holds before, at the peak of the
// burst, and 2 s and 5 s after the last mark: resident memory, threads and
// address space. Under Wine (VAREK_E2E_EMULATOR) the figures are those of
// the Linux process that runs varek-streamdeck.exe. With more than one
// round, the bursts follow one another: what one leaves, the next reuses.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "mark_tally.hpp"
#include "must.hpp"
#include "plugin_process.hpp"
#include "process_figures.hpp"
#include "running_companion.hpp"
#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace varek;

namespace {

void report(const char* when, const support::statusFigures& f) {
  std::printf("%-22s resident %7.1f MiB   threads %5d   address space %8.1f MiB\n", when,
              static_cast<double>(f.residentKb) / 1024, f.threads,
              static_cast<double>(f.addressSpaceKb) / 1024);
}

support::statusFigures highest(const support::statusFigures& a, const support::statusFigures& b) {
  support::statusFigures most = a;
  most.residentKb = std::max(a.residentKb, b.residentKb);
  most.threads = std::max(a.threads, b.threads);
  most.addressSpaceKb = std::max(a.addressSpaceKb, b.addressSpaceKb);
  return most;
}

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::atoi(argv[1]) : 2000;
  const auto postDelay = milliseconds(argc > 2 ? std::atoi(argv[2]) : 3000);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;

  auto started = support::runningCompanion::start();
  if (!started) {
    std::fprintf(stderr, "burst: %s (is port 17891 taken?)\n", started.error().text().c_str());
    return 1;
  }
  auto& companion = **started;
  sim::misbehaviour slowPosts;
  slowPosts.only = sim::route::actions;
  slowPosts.delay = postDelay;
  companion.misbehave(slowPosts);

  auto deckStarted = peers::wsPeer::start();
  if (!deckStarted) return 1;
  auto& deck = **deckStarted;
  support::pluginProcess plugin(deck.portText(), "burst", "registerPlugin");
  if (!deck.waitMessages(1, 30s)) {
    std::fprintf(stderr, "burst: the plugin did not register: %s\n",
                 plugin.standardError().c_str());
    return 1;
  }
  const pid_t measured = plugin.workingPid();

  const std::string key = R"("action":"com.varek.cad.connection","context":"K")";
  support::must(deck.sendText(R"({"event":"willAppear",)" + key + R"(,"payload":{"settings":{}}})"),
                "willAppear");
  if (!deck.waitMessages(2, 30s)) {
    std::fprintf(stderr, "burst: the key got no title\n");
    return 1;
  }
  // Let start-up's own allocations and the first refreshes settle.
  std::this_thread::sleep_for(3s);
  const auto before = support::statusOf(measured);

  const std::string keyDown = R"({"event":"keyDown",)" + key + "}";
  support::markTally marks("K");
  bool allMarked = true;
  for (int round = 1; round <= rounds; ++round) {
    const auto marksBefore = marks.marks();
    const auto burstStart = steady_clock::now();
    for (int i = 0; i < presses; ++i) support::must(deck.sendText(keyDown), "keyDown");
    const auto sent = steady_clock::now();

    auto peak = support::statusOf(measured);
    const auto limit = burstStart + postDelay + 120s;
    while (marks.marks() - marksBefore < static_cast<std::size_t>(presses) &&
           steady_clock::now() < limit) {
      peak = highest(peak, support::statusOf(measured));
      std::this_thread::sleep_for(20ms);
      marks.update(deck);
    }
    const auto lastMark = steady_clock::now();
    std::this_thread::sleep_until(lastMark + 2s);
    const auto after2 = support::statusOf(measured);
    std::this_thread::sleep_until(lastMark + 5s);
    const auto after5 = support::statusOf(measured);
    marks.update(deck);
    const auto marked = marks.marks() - marksBefore;
    allMarked = allMarked && marked == static_cast<std::size_t>(presses);

    if (rounds > 1) std::printf("round %d\n", round);
    std::printf("presses                %d, sent in %.0f ms; POSTs answered after %lld ms\n",
                presses, duration<double, std::milli>(sent - burstStart).count(),
                static_cast<long long>(postDelay.count()));
    std::printf("marks received         %zu, the last %.1f s after the first press\n", marked,
                duration<double>(lastMark - burstStart).count());
    if (round == 1) report("before", before);
    report("peak", peak);
    report("2 s after last mark", after2);
    report("5 s after last mark", after5);
  }
  std::printf("marks in all           OK %zu, alert %zu\n", marks.ok, marks.alerts);

  support::must(deck.sendClose(1000, "", 30s), "close");
  const auto status = plugin.waitForExit(30s);
  std::printf("exit status            %d\n", status ? *status : -1);
  const auto lines = plugin.standardErrorLines();
  if (!lines.empty())
    std::printf("standard error         %zu lines, the first: %s\n", lines.size(),
                lines.front().c_str());
  return allMarked && status == 0 ? 0 : 1;
}
