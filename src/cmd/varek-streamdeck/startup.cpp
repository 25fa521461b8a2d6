#include "startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "companion/launcher.hpp"
#include "companion/service.hpp"
#include "json/writer.hpp"
#include "platform/output.hpp"
#include "plugin/deck_outbox.hpp"
#include "plugin/plugin.hpp"
#include "text/text.hpp"
#include "websocket/open_deck_socket.hpp"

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

companionLauncher& launcher() {
  // Never destroyed: the process ends without static destructors.
  static companionLauncher* const one = new companionLauncher;
  return *one;
}

// Ends the process at once, without waiting for a call that may hang: no
// static destructor runs, and what still waits on the loop goes with it.
// Only a start of the companion under way is waited for, so that its
// thread is not cut off while it creates a process.
[[noreturn]] void endProcess(int status) {
  launcher().waitForStart();
  std::fflush(nullptr);
  std::_Exit(status);
}

std::string registrationText(const launchValues& launch) {
  boost::json::object registration;
  registration["event"] = launch.registerEvent;
  registration["uuid"] = launch.pluginUUID;
  return *json::encode(registration);
}

}  // namespace

void runPlugin(const launchValues& launch) {
  // The one loop: Stream Deck's connection, every call to the companion,
  // every timer. Live until the process ends, never destroyed.
  static boost::asio::io_context loop{1};
  auto connected = websocket::openDeckSocket(loop, launch.port);
  if (!connected) {
    logLine(connected.error().text());
    endProcess(3);
  }
  static const std::shared_ptr<websocket::deckSocket> socket = std::move(*connected);

  // The registration is the first frame, before anything the plugin sends.
  std::vector<std::string> registration{registrationText(launch)};
  socket->write(std::move(registration), [](std::vector<status> outcome) {
    if (outcome.front()) return;
    logLine(outcome.front().error().text());
    endProcess(3);
  });

  static deckOutbox deck([](std::vector<std::string> texts, deckOutbox::writtenHandler done) {
    socket->write(std::move(texts), std::move(done));
  });
  static companion::service companion(loop, {}, [] { launcher().tryStartCompanion(); });
  static plugin p(deck, companion, logLine);

  if (auto started = p.startTicker(); !started)
    logLine("VAREK ticker not started: " + started.error().text());
  // The companion hears that the plugin is alive before any event from
  // Stream Deck brings it a state read or an action: Stream Deck is read
  // only once the first heartbeat is over, answered or out of time.
  companion.heartbeatThen([] {
    socket->start([](std::string message) { p.handle(message); },
                  [](const error& why) {
                    if (!why.isEndOfStream()) logLine("Stream Deck socket closed: " + why.text());
                    endProcess(0);
                  });
  });
  loop.run();
  endProcess(0);
}

}  // namespace varek
