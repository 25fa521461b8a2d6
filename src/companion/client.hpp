#pragma once

// The plugin's HTTP client toward the VAREK Companion: `companionGetThen`,
// `companionPostThen` and `heartbeatThen` are its operations, and none of
// them waits for the answer. The program has one, for the life of the
// process, inside the companion::service that the plugin record reaches as
// its `http` link. It has no thread of its own: its calls, their handlers
// and its timers all run on the program's one loop, the io_context it is
// given, side by side: calls in flight together each have a connection of
// their own, and connections the companion keeps open serve later calls.
// No proxy is ever used, whatever the environment says.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "catalogue/state.hpp"
#include "companion/after.hpp"
#include "companion/connection_pool.hpp"
#include "companion/contract.hpp"
#include "error/error.hpp"
#include "json/writer.hpp"

namespace varek {

// The heartbeat body: {"version":"0.1.2"}.
struct heartbeatBody {
  std::string Version;
};
status writeJson(json::writer& w, const heartbeatBody& body);

class companionClient {
 public:
  struct settings {
    std::string host = std::string(companion::host);
    std::uint16_t port = companion::port;
    std::chrono::milliseconds getDeadline = companion::stateDeadline;
    std::chrono::milliseconds postDeadline = companion::postDeadline;
    std::chrono::milliseconds overallTimeout = companion::overallTimeout;
    std::size_t readLimit = companion::answerReadLimit;
  };

  // Copies share the context's connections. The client goes only once the
  // context runs no more (see connectionPool).
  explicit companionClient(boost::asio::io_context& context)
      : companionClient(context, settings{}) {}
  companionClient(boost::asio::io_context& context, settings s)
      : settings_(std::move(s)), pool_(std::make_shared<companion::connectionPool>(context)) {}

  // Each call is made on the loop's thread (or on the thread that will run
  // it, before it runs: it starts once the loop does), and its done is
  // told there; done must not wait, for the loop serves everything else
  // too.

  // GET of path, a state document, read into the record handed to done.
  // Success is a status from 200 to 299 whose body starts with one JSON
  // value; only that value is read (what follows is not), as it arrives,
  // null leaves the record empty, a field of the wrong kind fails the call
  // but the rest is filled. Another status is "Companion %d".
  void companionGetThen(std::string_view path,
                        std::function<void(status, companionState&)> done) const;

  // POST of the value as JSON. A value the writer refuses is not sent and
  // done is told its error at once. A refused answer gives its "error" text
  // when it is a JSON object with a non-empty one, else "Companion %d"; the
  // body of a successful answer means nothing.
  template <json::writable Value>
  void companionPostThen(std::string_view path, const Value& value,
                         std::function<void(status)> done) const {
    auto text = json::encode(value);
    if (!text) return done(std::move(text.error()));
    postThen(path, *text, std::move(done));
  }

  // Tells the companion the plugin is alive; the outcome is dropped, and
  // done is told when it is over.
  void heartbeatThen(std::function<void()> done) const;

  // Runs work once after delay on the loop's thread, beside the calls:
  // work must be quick and must not wait.
  void after(std::chrono::milliseconds delay, std::function<void()> work) const {
    companion::after(pool_->context(), delay, std::move(work));
  }

 private:
  void postThen(std::string_view path, const std::string& body,
                std::function<void(status)> done) const;
  std::chrono::milliseconds budget(std::chrono::milliseconds callDeadline) const;

  settings settings_;
  // Shared by copies of this client.
  std::shared_ptr<companion::connectionPool> pool_;
};

}  // namespace varek
