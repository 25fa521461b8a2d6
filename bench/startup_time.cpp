/*
 * Launches the program against a WebSocket host started here and records the milliseconds until
 * its first message, which must be the expected registration.
 */
#include "startup_time.hpp"

#include <chrono>
#include <stdexcept>

#include "ws_peer.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;

namespace varek::bench {

void startOnce(const benchProgram& program, startupFigures& figures) {
  auto started = peers::wsPeer::start();
  if (!started) throw std::runtime_error("start-up: " + started.error().text());
  auto& deck = **started;
  // From just before the process is created: the exec is the next thing
  // the bench cannot see.
  const auto t = steady_clock::now();
  // Both names come back in the registration, compared below as exact text, so change them
  // together.
  const auto process = launch(program, deck.portText(), "startup", "registerPlugin");
  if (!deck.waitMessages(1))
    throw std::runtime_error("start-up: " + program.name + " did not register");
  figures.ms.push_back(duration<double, std::milli>(steady_clock::now() - t).count());
  if (deck.message(0) != R"({"event":"registerPlugin","uuid":"startup"})")
    throw std::runtime_error("start-up: " + program.name + " registered with " + deck.message(0));

  (void)deck.sendClose(1000, "", 5s);
  // Any result but 0 throws nothing and keeps the sample, so cleanExits can be lower than the size
  // of ms.
  if (process->waitForExit(5s) == 0) ++figures.cleanExits;
}

}  // namespace varek::bench
