#pragma once

// The keys that the simulated Stream Deck shows: a number on the device, the
// action identifier, the settings, and the context under which the plugin
// knows the key.

#include <string>
#include <vector>

namespace decksim {

struct key {
  int number;
  std::string action;
  std::string settingsJson;  // "null" when the key has no settings
};

inline std::string contextOf(int number) {
  return "key-" + std::to_string(number);
}

// A Stream Deck MK.2 layout, five by three, with every kind of key.
std::vector<key> defaultProfile();

}  // namespace decksim
