// The whole plugin over a minute of work: 32 keys on screen, refreshed
// every 1.2 s against the companion simulator, then 100 presses. Reports
// what a dispatcher's PC pays for it: memory, CPU, and how long a press
// takes to come back as the OK mark.

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <thread>

#include "cad_state.hpp"
#include "catalogue/catalogue.hpp"
#include "companion/client.hpp"
#include "plugin_process.hpp"
#include "server.hpp"
#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace varek;

namespace {

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

double millisecondsSince(steady_clock::time_point t) {
  return duration<double, std::milli>(steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto soak = seconds(argc > 1 ? std::atoi(argv[1]) : 60);
  constexpr int keys = 32, presses = 100;

  auto opened = sim::simServer::open(sim::simulator(sim::shiftStartState()), {});
  if (!opened) {
    std::fprintf(stderr, "soak: %s (is port 17891 taken?)\n", opened.error().text().c_str());
    return 1;
  }
  auto& companion = **opened;
  std::thread companionThread([&] { companion.run(); });

  auto started = peers::wsPeer::start();
  if (!started) return 1;
  auto& deck = **started;
  e2e::pluginProcess plugin(deck.portText(), "soak", "registerPlugin");
  if (!deck.waitMessages(1)) {
    std::fprintf(stderr, "soak: the plugin did not register\n");
    return 1;
  }

  const char* kinds[] = {"connection",          "unit-status", "unit-activity",
                         "assignment-progress", "acknowledge", "current-call",
                         "clear-call",          "emergency",   "open"};
  for (int k = 0; k < keys; ++k)
    deck.sendText(R"({"event":"willAppear","action":"com.varek.cad.)" + std::string(kinds[k % 9]) +
                  R"(","context":"k)" + std::to_string(k) + R"(","payload":{"settings":{}}})");

  const auto start = steady_clock::now();
  const double cpuAtStart = plugin.cpuSeconds();
  long peak = 0, atTenSeconds = 0;
  while (steady_clock::now() - start < soak) {
    std::this_thread::sleep_for(1s);
    const long rss = plugin.residentKilobytes();
    peak = std::max(peak, rss);
    if (atTenSeconds == 0 && steady_clock::now() - start >= 10s) atTenSeconds = rss;
  }
  const double cpu = plugin.cpuSeconds() - cpuAtStart;
  const long final = plugin.residentKilobytes();
  const auto stateRequests =
      companion.withSimulator([](sim::simulator& s) { return s.counters().stateRequests; });

  // Presses, one after another: the time from keyDown to the OK mark.
  std::vector<double> pressMs;
  for (int i = 0; i < presses; ++i) {
    const auto before = deck.messageCount();
    const auto t = steady_clock::now();
    deck.sendText(R"({"event":"keyDown","action":"com.varek.cad.open","context":"press"})");
    // The OK mark is the first message about this context.
    for (std::size_t seen = before;; ++seen) {
      if (!deck.waitMessages(seen + 1, 5s)) {
        std::fprintf(stderr, "soak: press %d got no OK mark (plugin %d); the plugin said: %s\n", i, plugin.pid(),
                     plugin.standardError().c_str());
        const auto status = plugin.waitForExit(1s);
        std::fprintf(stderr, "soak: plugin status %d\n", status ? *status : -1);
        if (std::getenv("SOAK_HOLD")) std::this_thread::sleep_for(60s);
        std::_Exit(1);
      }
      if (deck.message(seen).find(R"("context":"press")") != std::string::npos) break;
    }
    pressMs.push_back(millisecondsSince(t));
    std::this_thread::sleep_for(50ms);
  }

  // The companion's own share: the same two calls a press makes.
  companionClient http;
  std::vector<double> companionMs;
  for (int i = 0; i < presses; ++i) {
    companionState state;
    const auto t = steady_clock::now();
    (void)http.companionGet("/v1/state", state);
    (void)http.companionPost("/v1/actions", actionRequest{"nav.open", "", "mdt", "streamdeck"});
    companionMs.push_back(millisecondsSince(t));
  }

  const double seconds = duration<double>(soak).count();
  std::printf("keys on screen              %d for %.0f s\n", keys, seconds);
  std::printf("refreshes (state requests)  %llu (%.2f per second)\n",
              static_cast<unsigned long long>(stateRequests),
              static_cast<double>(stateRequests) / seconds);
  std::printf("resident memory             peak %ld kB, at 10 s %ld kB, final %ld kB\n", peak,
              atTenSeconds, final);
  std::printf("CPU                         %.2f s, %.3f%% of one core\n", cpu,
              100.0 * cpu / seconds);
  std::printf("keyDown to OK mark          median %.2f ms, p99 %.2f ms (%d presses)\n",
              percentile(pressMs, 0.5), percentile(pressMs, 0.99), presses);
  std::printf("companion's own answer      median %.2f ms, p99 %.2f ms (GET + POST)\n",
              percentile(companionMs, 0.5), percentile(companionMs, 0.99));

  deck.sendClose(1000, "", 5s);
  plugin.waitForExit(5s);
  companion.stop();
  companionThread.join();
  return 0;
}
