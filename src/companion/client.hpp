#pragma once

// The plugin's HTTP client toward the VAREK Companion: `companionGet`,
// `companionPost` and `heartbeat` are its operations. It is the `http` field
// of the plugin record, one for the life of the process, and safe for any
// number of threads at once: calls in flight together each have a
// connection of their own, and connections the companion keeps open serve
// later calls. No proxy is ever used, whatever the environment says.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "catalogue/state.hpp"
#include "companion/after.hpp"
#include "companion/connection_pool.hpp"
#include "companion/contract.hpp"
#include "error/error.hpp"
#include "json/writer.hpp"

namespace varek {

// The body of a refused POST, read for its "error" text.
struct companionError {
  std::string Error;
};

// Records that a POST's answer can be read into: those for which a
// decodeJson is found beside the record.
status decodeJson(const boost::json::value& document, companionError& into);

template <class Record>
concept answerRecord = requires(const boost::json::value& v, Record& r) {
  { decodeJson(v, r) } -> std::same_as<status>;
};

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

  companionClient() : companionClient(settings{}) {}
  explicit companionClient(settings s)
      : settings_(std::move(s)), pool_(std::make_shared<companion::connectionPool>()) {}

  // GET of path, a state document, into the record. Success is a status
  // from 200 to 299 whose body starts with one JSON value; only that value
  // is read (what follows is not), as it arrives, null leaves the record as
  // it was, a field of the wrong kind fails the call but the rest is
  // filled. Another status is "Companion %d".
  status companionGet(std::string_view path, companionState& into) const;

  // POST of the value as JSON. A value the writer refuses is not sent and
  // its error returned. A refused answer gives its "error" text when it is a
  // JSON object with a non-empty one, else "Companion %d"; with a record, a
  // successful non-empty answer must be one JSON document and is read into it.
  template <json::writable Value>
  status companionPost(std::string_view path, const Value& value) const {
    auto text = json::encode(value);
    if (!text) return text.error();
    return post(path, *text, nullptr);
  }
  template <json::writable Value, answerRecord Record>
  status companionPost(std::string_view path, const Value& value, Record& into) const {
    auto text = json::encode(value);
    if (!text) return text.error();
    const decoder decode = [&into](const boost::json::value& v) { return decodeJson(v, into); };
    return post(path, *text, &decode);
  }

  // The same calls without waiting: done is told on the client's I/O
  // thread (on the caller's when that thread cannot start), with the
  // record read from the answer; it must not make a blocking call.
  void companionGetThen(std::string_view path,
                        std::function<void(status, companionState&)> done) const;
  template <json::writable Value>
  void companionPostThen(std::string_view path, const Value& value,
                         std::function<void(status)> done) const {
    auto text = json::encode(value);
    if (!text) return done(std::move(text.error()));
    postThen(path, *text, std::move(done));
  }

  // Tells the companion the plugin is alive; the outcome is dropped.
  void heartbeat() const;
  // The same without waiting; done is told when it is over, on the I/O thread.
  void heartbeatThen(std::function<void()> done) const;

  // Runs work once after delay on the client's I/O thread, beside the
  // calls: work must be quick and must not wait. When the thread cannot
  // start, the error says why and work is dropped.
  status after(std::chrono::milliseconds delay, std::function<void()> work) const {
    return companion::after(*pool_, delay, std::move(work));
  }

  // "http://127.0.0.1:17891"
  std::string baseAddress() const;

  // Ends the I/O thread, for the end of the process; see
  // connectionPool::stop(). Later calls fail at once.
  void stop() const { pool_->stop(); }

 private:
  using decoder = std::function<status(const boost::json::value&)>;
  status post(std::string_view path, const std::string& body, const decoder* decode) const;
  void postThen(std::string_view path, const std::string& body,
                std::function<void(status)> done) const;
  std::chrono::milliseconds budget(std::chrono::milliseconds callDeadline) const;

  settings settings_;
  // Shared by copies of this client.
  std::shared_ptr<companion::connectionPool> pool_;
};

}  // namespace varek
