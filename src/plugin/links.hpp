#pragma once

// What the plugin needs of the world outside it. The running program wires
// these to the WebSocket connection, the companion's HTTP client and the
// launcher; tests wire them to fakes.

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "error/error.hpp"

namespace varek {

// One message to Stream Deck, as JSON text. A title names the key it is
// for: while it still waits to be written, a newer title for the same key
// takes its place, for only the newest one is worth showing.
struct deckMessage {
  std::string text;
  std::string titleOf;  // the context of a "setTitle"; empty for any other message
};

// The connection to Stream Deck, as far as the key logic writes to it.
class deckConnection {
 public:
  // Told of each message that could not be written, and why.
  using failureHandler = std::function<void(const error&)>;

  // The most one message can hold: the connection writes each as one
  // WebSocket frame, whose payload has this bound. A longer message can
  // never be sent.
  static constexpr std::size_t largestMessage = 16'777'216;
  // Why the connection refuses a longer one.
  static constexpr std::string_view tooLarge = "WebSocket payload too large";

  virtual ~deckConnection() = default;
  // The messages as text frames that leave together and in order. It never
  // waits for the host to read: failed may be told later.
  virtual void send(std::vector<deckMessage> messages, failureHandler failed) = 0;
};

// The VAREK Companion.
class companionLink {
 public:
  using stateHandler = std::function<void(status, companionState&)>;
  using statusHandler = std::function<void(status)>;

  virtual ~companionLink() = default;
  // No call waits for the companion: done is told the outcome later, on
  // the program's event loop, and must not wait either.
  // GET "/v1/state"; on failure the state holds what could be read.
  virtual void fetchStateThen(stateHandler done) = 0;
  // POST "/v1/actions".
  virtual void postActionThen(const actionRequest& request, statusHandler done) = 0;
  // POST "/v1/streamdeck/heartbeat"; the outcome is of no interest, done
  // is told when it is over.
  virtual void heartbeatThen(std::function<void()> done) = 0;
  // Runs work once after delay, on the event loop: work must be quick and
  // must not wait. When that cannot be set up, work is dropped
  // and the error says why.
  virtual status after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  // Starts the companion, unless an attempt was made less than 30 s ago.
  virtual void tryStartCompanion() = 0;
};

}  // namespace varek
