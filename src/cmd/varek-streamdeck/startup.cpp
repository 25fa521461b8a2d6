#include "startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "companion/client.hpp"
#include "companion/launcher.hpp"
#include "platform/memory.hpp"
#include "platform/output.hpp"
#include "plugin/deck_outbox.hpp"
#include "plugin/plugin.hpp"
#include "text/text.hpp"
#include "websocket/client.hpp"

namespace varek {
namespace {

// One event, one line: error texts come from the companion and the system
// and may hold line breaks of their own.
void logLine(std::string_view line) {
  platform::writeLine(platform::stream::standardError, text::keepOnOneLine(line));
}

// Ends the process at once: other threads may still be working, so no
// static destructor may run under them.
[[noreturn]] void endProcess(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

class companionService : public companionLink {
 public:
  status fetchState(companionState& state) override {
    return http_.companionGet("/v1/state", state);
  }
  status postAction(const actionRequest& request) override {
    return http_.companionPost("/v1/actions", request);
  }
  void fetchStateThen(stateHandler done) override {
    http_.companionGetThen<companionState>("/v1/state", std::move(done));
  }
  void postActionThen(const actionRequest& request, statusHandler done) override {
    http_.companionPostThen("/v1/actions", request, std::move(done));
  }
  void heartbeat() override { http_.heartbeat(); }
  void heartbeatThen(std::function<void()> done) override { http_.heartbeatThen(std::move(done)); }
  status after(std::chrono::milliseconds delay, std::function<void()> work) override {
    return http_.after(delay, std::move(work));
  }
  void tryStartCompanion() override { launcher_.tryStartCompanion(); }

 private:
  companionClient http_;
  companionLauncher launcher_;
};

}  // namespace

void runPlugin(const launchValues& launch) {
  // Before the second thread starts.
  platform::setUpAllocator();
  auto connected = websocket::newWS(launch.port);
  if (!connected) {
    logLine(connected.error().text());
    endProcess(3);
  }
  websocket::wsClient& ws = **connected;

  // Lives until the process ends; never destroyed, as the threads that use
  // it are never stopped.
  static deckOutbox deck(
      [&ws](std::span<const std::string> texts) { return ws.writeTextFrames(texts); });
  static companionService companion;
  static plugin p(deck, companion, logLine);

  boost::json::object registration;
  registration["event"] = launch.registerEvent;
  registration["uuid"] = launch.pluginUUID;
  if (auto failed = ws.sendJSON(registration)) {
    logLine(failed->text());
    endProcess(3);
  }

  // Without a thread of their own, messages to Stream Deck are written by
  // whoever sends them, and a host that stops reading then holds up the
  // companion's calls.
  if (auto failed = deck.start())
    logLine("VAREK Stream Deck writer not started: " + failed->text());
  // Without its I/O thread the plugin can still read and log; presses
  // then fail with the reason, and nothing refreshes.
  if (auto failed = p.startTicker()) logLine("VAREK ticker not started: " + failed->text());
  companion.heartbeat();

  for (;;) {
    auto message = ws.readMessage();
    if (!message) {
      if (!message.error().isEndOfStream())
        logLine("Stream Deck socket closed: " + message.error().text());
      break;
    }
    p.handle(*message);
  }
  ws.close();
  endProcess(0);
}

}  // namespace varek
