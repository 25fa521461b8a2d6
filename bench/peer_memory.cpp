// What a peer's bytes make the plugin hold, as a whole process: the
// companion answers the state read with a large document, whole or never
// ending, while presses are in flight; or Stream Deck names keys whose
// context is so long that no title for them fits in a frame. Reports the
// plugin's resident memory before the keys, at the peak of the first 8 s
// after them, and over the 10 s that follow, while the ticker goes on
// refreshing; its CPU in those 10 s; and how many lines it wrote on
// standard error. Under Wine (VAREK_E2E_EMULATOR) the figures are those of the
// Linux process that runs varek-streamdeck.exe.
// Usage: peer_memory [SCENARIO...]; every scenario when none is named.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "companion/contract.hpp"
#include "must.hpp"
#include "plugin_process.hpp"
#include "process_figures.hpp"
#include "scripted_server.hpp"
#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace varek;

namespace {

const std::string smallState =
    R"({"authenticated":true,"cadConnected":true,)"
    R"("selectedUnit":{"id":"u1","callsign":"2A-12","status":"available"}})";

std::string answerHead(std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

// 2 MiB less a byte of an array that has not ended, within the read limit,
// under a length that promises more: the read waits for the rest until its
// deadline, on a connection the companion holds open.
std::string openArrayAnswer() {
  std::string body = "[";
  while (body.size() + 2 <= companion::answerReadLimit - 1) body += "0,";
  return answerHead(companion::answerReadLimit + 1024) + body;
}

// A valid state document of about 1.95 MB: the usual fields and a long
// list of activity definitions.
std::string largeStateAnswer() {
  std::string body = R"({"authenticated":true,"cadConnected":true,)"
                     R"("selectedUnit":{"id":"u1","callsign":"2A-12","status":"available"},)"
                     R"("activityDefinitionsLoaded":true,"activityDefinitions":[)";
  for (int i = 0; body.size() < 1'950'000; ++i) {
    if (i > 0) body += ",";
    body += R"({"code":"code)" + std::to_string(i) + R"(","label":"Activity number )" +
            std::to_string(i) + R"("})";
  }
  body += "]}";
  return answerHead(body.size()) + body;
}

struct scenario {
  const char* name;
  const char* what;
  std::function<std::string()> stateAnswer;
  bool holdOpen;  // the state answer never ends
  int presses;
  std::size_t contextBytes;  // of each key's context; a short one when 0
  int keys;
};

const scenario scenarios[] = {
    {"open-array", "2 MiB of [0,0,… held open, one refresh", openArrayAnswer, true, 0, 0, 1},
    {"open-array-20", "the same, 20 presses in flight", openArrayAnswer, true, 20, 0, 1},
    {"open-array-60", "the same, 60 presses in flight", openArrayAnswer, true, 60, 0, 1},
    {"large-state", "a valid 1.95 MB state answered at once, one key", largeStateAnswer, false, 0,
     0, 1},
    {"large-state-20", "the same, 20 presses", largeStateAnswer, false, 20, 0, 1},
    {"long-contexts", "two keys whose context is 15 MiB of <",
     [] { return answerHead(smallState.size()) + smallState; }, false, 0, 15 * 1024 * 1024, 2},
};

support::statusFigures highest(const support::statusFigures& a, const support::statusFigures& b) {
  support::statusFigures most = a;
  most.residentKb = std::max(a.residentKb, b.residentKb);
  most.threads = std::max(a.threads, b.threads);
  return most;
}

double mib(long kb) {
  return static_cast<double>(kb) / 1024;
}

// Resident memory at its highest while the time lasts, sampled often.
support::statusFigures peakOver(pid_t pid, milliseconds length) {
  auto peak = support::statusOf(pid);
  for (const auto end = steady_clock::now() + length; steady_clock::now() < end;) {
    std::this_thread::sleep_for(10ms);
    peak = highest(peak, support::statusOf(pid));
  }
  return peak;
}

bool run(const scenario& s) {
  const std::string state = s.stateAnswer();
  testing::scriptedServer companion(
      [&](const testing::seenRequest& seen) {
        if (seen.method == "GET") return testing::scriptedReply{.bytes = state, .keepOpen = true};
        return testing::scriptedReply{.bytes = testing::httpAnswer(200, "{}"), .keepOpen = true};
      },
      companion::port);
  auto deckStarted = peers::wsPeer::start();
  if (!deckStarted) return false;
  auto& deck = **deckStarted;
  support::pluginProcess plugin(deck.portText(), "peer-memory", "registerPlugin");
  if (!deck.waitMessages(1, 30s)) {
    std::fprintf(stderr, "peer_memory: the plugin did not register: %s\n",
                 plugin.standardError().c_str());
    return false;
  }
  const pid_t measured = plugin.workingPid();
  std::this_thread::sleep_for(2s);
  const auto before = support::statusOf(measured);
  const double cpuBefore = support::cpuSeconds(measured);

  std::vector<std::string> contexts;
  for (int k = 0; k < s.keys; ++k) {
    std::string context(1, 'K');
    context += std::to_string(k);
    // Told apart by their first bytes; the rest is what makes them long.
    if (s.contextBytes > context.size()) context.resize(s.contextBytes, '<');
    contexts.push_back(std::move(context));
  }
  for (const auto& context : contexts)
    support::must(
        deck.sendText(R"({"event":"willAppear","action":"com.varek.cad.connection","context":")" +
                          context + R"(","payload":{"settings":{}}})",
                      60s),
        "willAppear");
  const std::string keyDown =
      R"({"event":"keyDown","action":"com.varek.cad.connection","context":")" + contexts[0] +
      R"("})";
  for (int i = 0; i < s.presses; ++i) support::must(deck.sendText(keyDown), "keyDown");

  // The refresh and the presses, each to its deadline at the most.
  const auto peak = peakOver(measured, 8s);
  const auto settledAt = support::statusOf(measured);
  const double cpuStart = support::cpuSeconds(measured);
  const auto restPeak = peakOver(measured, 10s);
  const double restCpu = support::cpuSeconds(measured) - cpuStart;
  const auto after = support::statusOf(measured);

  std::printf("%-16s %s\n", s.name, s.what);
  std::printf(
      "  resident before %7.1f MiB, peak %7.1f MiB; the 10 s after: peak %7.1f MiB, last %7.1f "
      "MiB\n",
      mib(before.residentKb), mib(peak.residentKb), mib(after.residentKb),
      mib(std::max({settledAt.residentKb, restPeak.residentKb, after.residentKb})));
  std::printf("  CPU in the 10 s after: %.1f %% of one core (%.3f s in all before the keys)\n",
              100 * restCpu / 10, cpuBefore);
  support::must(deck.sendClose(1000, "", 30s), "close");
  const auto status = plugin.waitForExit(30s);
  const auto lines = plugin.standardErrorLines();
  std::printf("  exit status %d; standard error: %zu lines%s%s\n", status ? *status : -1,
              lines.size(), lines.empty() ? "" : ", the first: ",
              lines.empty() ? "" : lines.front().substr(0, 100).c_str());
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = true;
  for (const auto& s : scenarios) {
    bool wanted = argc == 1;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], s.name) == 0;
    if (wanted) ok = run(s) && ok;
  }
  return ok ? 0 : 1;
}
