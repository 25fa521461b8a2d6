#pragma once

// A press's own share of its time: keyDown to mark, less the companion's
// service of that press's own state read and action, as the companion
// simulator timed them in the bench's process. Pure.

#include <chrono>
#include <optional>
#include <vector>

#include "server.hpp"

namespace varek::bench {

struct timedPress {
  std::chrono::steady_clock::time_point sent;    // just before the keyDown went
  std::chrono::steady_clock::time_point marked;  // when its mark arrived
};

struct pressShare {
  double companionMs = 0;  // its GET and POST, each from first byte read to last written
  double ownMs = 0;        // keyDown to mark less companionMs
  // Another state read, a refresh's, was served between its keyDown and its
  // POST, so which of them was the press's own is a guess.
  bool anotherRead = false;
};

// For each press: its POST is the action served between its keyDown and its
// mark, and its GET the state read served after its keyDown that ended last
// before that POST began (the plugin asks for the action as the read's
// answer comes). Nothing for a press without both, or with more than one
// action in its time.
std::vector<std::optional<pressShare>> sharesOf(const std::vector<timedPress>& presses,
                                                const std::vector<sim::servedRequest>& served);

}  // namespace varek::bench
