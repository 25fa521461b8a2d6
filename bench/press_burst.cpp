// A burst of key presses against a slow companion, as a whole process: one
// visible key pressed 2,000 times at once while every action POST takes 3 s
// to be answered. Reports what the plugin holds before, at the peak of the
// burst, and 2 s and 5 s after the last mark: resident memory, threads and
// address space. Under Wine (VAREK_E2E_EMULATOR) the figures are those of
// the Linux process that runs varek-streamdeck.exe. With more than one
// round, the bursts follow one another: what one leaves, the next reuses.

#include <dirent.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "cad_state.hpp"
#include "plugin_process.hpp"
#include "server.hpp"
#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace varek;

namespace {

struct footprint {
  long residentKiB = 0;
  long threads = 0;
  long addressSpaceKiB = 0;
};

footprint footprintOf(pid_t pid) {
  footprint f;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) f.residentKiB = std::atol(line.c_str() + 6);
    if (line.starts_with("VmSize:")) f.addressSpaceKiB = std::atol(line.c_str() + 7);
    if (line.starts_with("Threads:")) f.threads = std::atol(line.c_str() + 8);
  }
  return f;
}

std::string commandLineOf(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// The process to measure: the plugin itself, or under Wine the process
// whose command line names the .exe and that is not the wine launcher.
pid_t measuredProcess(const e2e::pluginProcess& plugin) {
  if (e2e::pluginCommand().size() == 1) return plugin.pid();
  const auto exe = e2e::pluginCommand().back();
  const auto name = exe.substr(exe.find_last_of("/\\") + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    pid_t found = -1;
    if (DIR* proc = opendir("/proc")) {
      while (const dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto command = commandLineOf(pid);
        if (command.find(name) != std::string::npos &&
            command.find("-pluginUUID burst") != std::string::npos && std::stoi(pid) > found)
          found = std::stoi(pid);
      }
      closedir(proc);
    }
    if (found > 0) return found;
    std::this_thread::sleep_for(100ms);
  }
  return plugin.pid();
}

void report(const char* when, const footprint& f) {
  std::printf("%-22s resident %7.1f MiB   threads %5ld   address space %8.1f MiB\n", when,
              static_cast<double>(f.residentKiB) / 1024, f.threads,
              static_cast<double>(f.addressSpaceKiB) / 1024);
}

// Counts the marks (OK and alert) that arrived, reading each message once.
struct markCounter {
  std::size_t next = 1;  // after the registration
  std::size_t ok = 0, alerts = 0;
  void update(const peers::wsPeer& deck) {
    for (const auto count = deck.messageCount(); next < count; ++next) {
      const auto message = deck.message(next);
      ok += message.find(R"("event":"showOk")") != std::string::npos;
      alerts += message.find(R"("event":"showAlert")") != std::string::npos;
    }
  }
  std::size_t marks() const { return ok + alerts; }
};

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::atoi(argv[1]) : 2000;
  const auto postDelay = milliseconds(argc > 2 ? std::atoi(argv[2]) : 3000);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;

  auto opened = sim::simServer::open(sim::simulator(sim::shiftStartState()), {});
  if (!opened) {
    std::fprintf(stderr, "burst: %s (is port 17891 taken?)\n", opened.error().text().c_str());
    return 1;
  }
  auto& companion = **opened;
  std::thread companionThread([&] { companion.run(); });
  sim::misbehaviour slowPosts;
  slowPosts.only = sim::route::actions;
  slowPosts.delay = postDelay;
  companion.withSimulator([&](sim::simulator& s) { s.misbehave(slowPosts); });

  auto started = peers::wsPeer::start();
  if (!started) return 1;
  auto& deck = **started;
  e2e::pluginProcess plugin(deck.portText(), "burst", "registerPlugin");
  if (!deck.waitMessages(1, 30s)) {
    std::fprintf(stderr, "burst: the plugin did not register: %s\n",
                 plugin.standardError().c_str());
    return 1;
  }
  const pid_t measured = measuredProcess(plugin);

  const std::string key = R"("action":"com.varek.cad.connection","context":"K")";
  deck.sendText(R"({"event":"willAppear",)" + key + R"(,"payload":{"settings":{}}})");
  if (!deck.waitMessages(2, 30s)) {
    std::fprintf(stderr, "burst: the key got no title\n");
    return 1;
  }
  // Let start-up's own allocations and the first refreshes settle.
  std::this_thread::sleep_for(3s);
  const footprint before = footprintOf(measured);

  const std::string keyDown = R"({"event":"keyDown",)" + key + "}";
  markCounter marks;
  bool allMarked = true;
  for (int round = 1; round <= rounds; ++round) {
    const auto marksBefore = marks.marks();
    const auto burstStart = steady_clock::now();
    for (int i = 0; i < presses; ++i) deck.sendText(keyDown);
    const auto sent = steady_clock::now();

    footprint peak;
    const auto limit = burstStart + postDelay + 120s;
    while (marks.marks() - marksBefore < static_cast<std::size_t>(presses) &&
           steady_clock::now() < limit) {
      const footprint now = footprintOf(measured);
      peak.residentKiB = std::max(peak.residentKiB, now.residentKiB);
      peak.threads = std::max(peak.threads, now.threads);
      peak.addressSpaceKiB = std::max(peak.addressSpaceKiB, now.addressSpaceKiB);
      std::this_thread::sleep_for(20ms);
      marks.update(deck);
    }
    const auto lastMark = steady_clock::now();
    std::this_thread::sleep_until(lastMark + 2s);
    const footprint after2 = footprintOf(measured);
    std::this_thread::sleep_until(lastMark + 5s);
    const footprint after5 = footprintOf(measured);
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

  deck.sendClose(1000, "", 30s);
  const auto status = plugin.waitForExit(30s);
  std::printf("exit status            %d\n", status ? *status : -1);
  const auto lines = plugin.standardErrorLines();
  if (!lines.empty())
    std::printf("standard error         %zu lines, the first: %s\n", lines.size(),
                lines.front().c_str());
  companion.stop();
  companionThread.join();
  return allMarked && status == 0 ? 0 : 1;
}
