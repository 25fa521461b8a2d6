/*
 * Lays out the keys and writes the JSON events that show and press them. enduranceKeys numbers the
 * contexts in layout order, and the event functions read the position on the deck back out of that
 * number, so the context is the one place where it is kept. They therefore work only with contexts
 * of that form.
 */
#include "endurance_keys.hpp"

#include <boost/json/serialize.hpp>

namespace varek::bench {
namespace {

std::string event(std::string_view name, const deckKey& key, int index) {
  boost::json::object payload{
      {"settings", key.settings},
      {"coordinates", boost::json::object{{"column", index % 8}, {"row", index / 8}}},
      {"isInMultiAction", false},
  };
  return boost::json::serialize(boost::json::object{
      {"event", name},
      {"action", key.action},
      {"context", key.context},
      {"device", "endurance-deck"},
      {"payload", std::move(payload)},
  });
}

int indexOf(const deckKey& key) {
  // "key-13" gives 13. std::stoi throws if no number follows the dash.
  return std::stoi(key.context.substr(key.context.find('-') + 1));
}

}  // namespace

std::vector<deckKey> enduranceKeys() {
  struct kind {
    std::string_view name;
    std::string_view setting;
    std::vector<std::string_view> values;  // one key each; "" for a key without settings
  };
  const std::vector<kind> layout{
      {"connection", "", {"", "", ""}},
      {"unit-status", "status", {"available", "busy", "out_of_service", "on_scene", " "}},
      {"unit-activity", "activity", {"busy", "meal", "training", "clear"}},
      {"assignment-progress", "status", {"en_route", "on_scene", "transporting", "at_destination"}},
      {"acknowledge", "", {"", ""}},
      {"current-call", "", {"", "", ""}},
      {"clear-call", "", {"", ""}},
      {"emergency", "", {"", ""}},
      {"open",
       "target",
       {"mdt", "cad-map", "call-history", "cad-fireems", "dispatch", "person", "vehicle"}},
  };
  std::vector<deckKey> keys;
  for (const auto& k : layout)
    for (const auto value : k.values) {
      deckKey key;
      // The size before the push is the key's own position, so the numbers run from 0 without
      // gaps.
      key.context = "key-" + std::to_string(keys.size());
      key.action = "com.varek.cad." + std::string(k.name);
      // Tests the setting's name, not its value, so a value of one blank is still stored.
      if (!k.setting.empty()) key.settings[k.setting] = value;
      key.pressed = k.name != "clear-call";
      keys.push_back(std::move(key));
    }
  return keys;
}

std::string willAppear(const deckKey& key) {
  return event("willAppear", key, indexOf(key));
}

std::string keyDown(const deckKey& key) {
  return event("keyDown", key, indexOf(key));
}

std::string keyUp(const deckKey& key) {
  return event("keyUp", key, indexOf(key));
}

}  // namespace varek::bench
