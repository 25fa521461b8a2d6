#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"
#include "error/error.hpp"

namespace varek {

// A key's settings once stored: never changed afterwards, so copies of a
// registry entry can share them with the registry and read them without a lock.
using sharedSettings = std::shared_ptr<const settingsMap>;

// One message from Stream Deck as the plugin reads it.
struct streamDeckEvent {
  std::string Event;
  std::string Action;
  std::string Context;
  struct {
    sharedSettings Settings;
  } Payload;
};

// Reads one message. Fails, and the message is to be dropped whole, when it
// is not one JSON value, its top level is neither an object nor null, a text
// member holds anything but a string or null, or "payload" or "settings"
// holds anything but an object or null.
result<streamDeckEvent> readEvent(std::string_view message);

}  // namespace varek
