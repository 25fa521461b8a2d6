#include "startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "companion/launcher.hpp"
#include "companion/service.hpp"
#include "platform/output.hpp"
#include "plugin/deck_outbox.hpp"
#include "plugin/plugin.hpp"
#include "text/text.hpp"
#include "websocket/client.hpp"

namespace varek {

static_assert(deckConnection::largestMessage == websocket::maxPayload &&
                  deckConnection::tooLarge == websocket::payloadTooLarge,
              "the plugin refuses what the connection cannot carry, in the connection's words");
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

// The same once the companion's I/O thread may run: it is stopped and
// joined first, so that no handler is at work while the process ends. A
// call that hangs is dropped, not waited for.
[[noreturn]] void endProcess(int status, companion::service& companion) {
  companion.stop();
  endProcess(status);
}

}  // namespace

void runPlugin(const launchValues& launch) {
  auto connected = websocket::newWS(launch.port);
  if (!connected) {
    logLine(connected.error().text());
    endProcess(3);
  }
  websocket::wsClient& ws = **connected;

  // Live until the process ends, never destroyed: the Stream Deck writer
  // still runs then.
  static deckOutbox deck(
      [&ws](std::span<const std::string> texts) { return ws.writeTextFrames(texts); });
  static companionLauncher launcher;
  static companion::service companion({}, [] { launcher.tryStartCompanion(); });
  static plugin p(deck, companion, logLine);

  boost::json::object registration;
  registration["event"] = launch.registerEvent;
  registration["uuid"] = launch.pluginUUID;
  if (auto registered = ws.sendJSON(registration); !registered) {
    logLine(registered.error().text());
    endProcess(3, companion);
  }

  // Without a thread of their own, messages to Stream Deck are written by
  // whoever sends them, and a host that stops reading then holds up the
  // companion's calls.
  if (auto started = deck.start(); !started)
    logLine("VAREK Stream Deck writer not started: " + started.error().text());
  // Without its I/O thread the plugin can still read and log; presses
  // then fail with the reason, and nothing refreshes.
  if (auto started = p.startTicker(); !started)
    logLine("VAREK ticker not started: " + started.error().text());
  // The companion hears that the plugin is alive before any event from
  // Stream Deck brings it a state read or an action, so the heartbeat is
  // waited for here, up to its deadline. Its done is told on the I/O
  // thread, or on this one when that thread cannot start: the wait ends.
  std::promise<void> heartbeatOver;
  companion.heartbeatThen([&heartbeatOver] { heartbeatOver.set_value(); });
  heartbeatOver.get_future().wait();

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
  endProcess(0, companion);
}

}  // namespace varek
