#pragma once

// The companion client as the tests use it: on a loop of its own, pointed
// at a test peer's port, its calls made on the loop and waited for on the
// test's thread, and its outcomes as text that a table can hold.

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>

#include "companion/client.hpp"
#include "threaded_loop.hpp"

namespace varek::testing {

// A client and the loop it runs on, which stops before the client goes:
// nothing runs on the connections as they close.
class threadedClient {
 public:
  explicit threadedClient(companionClient::settings s = {})
      : address_("http://" + s.host + ":" + std::to_string(s.port)),
        http_(loop_.context(), std::move(s)) {}
  ~threadedClient() { loop_.stop(); }
  threadedClient(const threadedClient&) = delete;
  threadedClient& operator=(const threadedClient&) = delete;

  // The client, for calls made on the loop's thread.
  const companionClient& http() const { return http_; }
  // Runs work on the loop's thread, later.
  void post(std::function<void()> work) const { loop_.post(std::move(work)); }
  // The companion as the client's errors name it: "http://127.0.0.1:17891".
  const std::string& baseAddress() const { return address_; }

 private:
  mutable threadedLoop loop_;  // first, so that the context goes last
  std::string address_;
  companionClient http_;
};

inline threadedClient clientFor(std::uint16_t port) {
  companionClient::settings s;
  s.port = port;
  return threadedClient(s);
}

// The calls, each made on the client's loop and waited for on the
// caller's thread: never on the loop's own, which would then wait on
// itself for good.

// The state read into into, which ends as the record the call filled.
inline status getAndWait(const threadedClient& client, std::string_view path,
                         companionState& into) {
  std::promise<status> told;
  client.post([&] {
    client.http().companionGetThen(path, [&told, &into](status outcome, companionState& state) {
      into = std::move(state);
      told.set_value(std::move(outcome));
    });
  });
  return told.get_future().get();
}

template <json::writable Value>
status postAndWait(const threadedClient& client, std::string_view path, const Value& value) {
  std::promise<status> told;
  client.post([&] {
    client.http().companionPostThen(
        path, value, [&told](status outcome) { told.set_value(std::move(outcome)); });
  });
  return told.get_future().get();
}

inline void heartbeatAndWait(const threadedClient& client) {
  std::promise<void> over;
  client.post([&] { client.http().heartbeatThen([&over] { over.set_value(); }); });
  over.get_future().wait();
}

// The error's text, or "(success)".
inline std::string textOf(const status& outcome) {
  return outcome ? "(success)" : outcome.error().text();
}

}  // namespace varek::testing
