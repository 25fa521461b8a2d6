#pragma once

// The marks that answer the presses of one key, counted as they arrive:
// each of the deck's messages is read once, however many there are.

#include <cstddef>
#include <string>

#include "ws_peer.hpp"

namespace varek::support {

struct markTally {
  explicit markTally(std::string context) : context(std::move(context)) {}

  // Reads the messages that came since the last update.
  void update(const peers::wsPeer& deck);
  std::size_t marks() const { return ok + alerts; }

  std::string context;
  std::size_t next = 1;  // after the registration
  std::size_t ok = 0, alerts = 0;
  std::size_t others = 0;  // messages about the key that are neither a mark nor a title
};

}  // namespace varek::support
