#pragma once

// What each of the nine kinds of key shows and what pressing it asks the CAD
// to do. Pure: no I/O, no clock, no state of its own.

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "catalogue/state.hpp"
#include "error/error.hpp"
#include "json/writer.hpp"

namespace varek {

// A key's settings as Stream Deck keeps them; nullptr when the key has none.
using settingsMap = boost::json::object;

namespace actions {
inline constexpr std::string_view connection = "com.varek.cad.connection";
inline constexpr std::string_view unitStatus = "com.varek.cad.unit-status";
inline constexpr std::string_view unitActivity = "com.varek.cad.unit-activity";
inline constexpr std::string_view assignmentProgress = "com.varek.cad.assignment-progress";
inline constexpr std::string_view acknowledge = "com.varek.cad.acknowledge";
inline constexpr std::string_view currentCall = "com.varek.cad.current-call";
inline constexpr std::string_view clearCall = "com.varek.cad.clear-call";
inline constexpr std::string_view emergency = "com.varek.cad.emergency";
inline constexpr std::string_view open = "com.varek.cad.open";
}  // namespace actions

// The body of an action request to the companion.
struct actionRequest {
  std::string Action;
  std::string Value;
  std::string Target;
  std::string Source;

  bool operator==(const actionRequest&) const = default;
};

// {"action":…,"value":…,"target":…,"source":…}, empty value and target left out.
status writeJson(json::writer& w, const actionRequest& r);

std::string titleFor(std::string_view action, const settingsMap* settings,
                     const companionState& state);

// Fails only for an identifier outside the catalogue, with an all-empty request.
result<actionRequest> actionFor(std::string_view action, const settingsMap* settings,
                                const companionState& state);

// Whether the "busy" activity may be offered: always while the definitions
// are not loaded, else only when one of them is "busy" in any letter case.
bool busyEnabled(const companionState& state);

std::string label(std::string_view code);

std::string trimTitle(std::string_view text, std::size_t limit);

bool emergencyActive(std::string_view emergencyState);

// The setting's text when it is a string that is not blank, else the
// default; the text keeps its surrounding white space.
std::string_view settingValue(const settingsMap* settings, std::string_view key,
                              std::string_view fallback);

}  // namespace varek
