#pragma once

// The companion client as the tests use it: pointed at a test peer's port,
// its calls waited for, and its outcomes as text that a table can hold.

#include <cstdint>
#include <future>
#include <string>
#include <string_view>

#include "companion/client.hpp"

namespace varek::testing {

inline companionClient clientFor(std::uint16_t port) {
  companionClient::settings s;
  s.port = port;
  return companionClient(s);
}

// The calls, each waited for on the caller's thread: never on the client's
// I/O thread, which would then wait on itself for good.

// The state read into into, which ends as the record the call filled.
inline status getAndWait(const companionClient& client, std::string_view path,
                         companionState& into) {
  std::promise<status> told;
  client.companionGetThen(path, [&told, &into](status outcome, companionState& state) {
    into = std::move(state);
    told.set_value(std::move(outcome));
  });
  return told.get_future().get();
}

template <json::writable Value>
status postAndWait(const companionClient& client, std::string_view path, const Value& value) {
  std::promise<status> told;
  client.companionPostThen(path, value,
                           [&told](status outcome) { told.set_value(std::move(outcome)); });
  return told.get_future().get();
}

inline void heartbeatAndWait(const companionClient& client) {
  std::promise<void> over;
  client.heartbeatThen([&over] { over.set_value(); });
  over.get_future().wait();
}

// The error's text, or "(success)".
inline std::string textOf(const status& outcome) {
  return outcome ? "(success)" : outcome.error().text();
}

}  // namespace varek::testing
