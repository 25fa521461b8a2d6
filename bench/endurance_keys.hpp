#pragma once

// The 32 keys of the endurance run: all nine kinds, most with settings, as
// a dispatcher might lay out a Stream Deck XL. And the Stream Deck events
// that show and press them.

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

namespace varek::bench {

struct deckKey {
  std::string context;
  std::string action;
  boost::json::object settings;
  // Clear-call keys are shown but not pressed: one press would end the
  // run's call, and every call key pressed after it would be refused.
  bool pressed = true;
};

std::vector<deckKey> enduranceKeys();

std::string willAppear(const deckKey& key);
std::string keyDown(const deckKey& key);
std::string keyUp(const deckKey& key);

}  // namespace varek::bench
