#pragma once

// The companion client as the tests use it: pointed at a test peer's port,
// and its outcomes as text that a table can hold.

#include <cstdint>
#include <string>

#include "companion/client.hpp"

namespace varek::testing {

inline companionClient clientFor(std::uint16_t port) {
  companionClient::settings s;
  s.port = port;
  return companionClient(s);
}

// The error's text, or "(success)".
inline std::string textOf(const status& outcome) {
  return outcome ? "(success)" : outcome.error().text();
}

}  // namespace varek::testing
