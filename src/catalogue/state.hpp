#pragma once

// The CAD state as the companion reports it in its state document. Data only:
// the key catalogue derives every title and action request from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "error/error.hpp"

namespace varek {

struct unitState {
  std::string ID;
  std::string Callsign;
  std::string Status;
  std::string EmergencyState;
  bool operator==(const unitState&) const = default;
};

struct assignmentState {
  std::string ID;
  std::string CallID;
  std::string Number;
  std::string CallNumber;
  std::string Type;
  std::string AssignmentStatus;
  // Whether "acknowledgedAt" held any value but null. What the value was is
  // never read, so none of it is kept: a peer's value of any size costs
  // nothing.
  bool AcknowledgedAt = false;
  bool operator==(const assignmentState&) const = default;
};

struct activityEntry {
  std::string Code;
  std::string Label;
  bool operator==(const activityEntry&) const = default;
};

struct companionState {
  bool Authenticated = false;
  bool CADConnected = false;
  std::optional<unitState> SelectedUnit;
  std::optional<assignmentState> CurrentAssignment;
  std::optional<activityEntry> CurrentActivity;
  std::vector<activityEntry> ActivityDefinitions;
  bool ActivityDefinitionsLoaded = false;
  bool operator==(const companionState&) const = default;
};

// Fills `into` from a parsed state document. A value of the wrong kind fails
// the decoding, but every other field is still filled.
status decodeState(const boost::json::value& document, companionState& into);
// The same under the name by which the companion's client reads any
// record from an answer.
inline status decodeJson(const boost::json::value& document, companionState& into) {
  return decodeState(document, into);
}

// Parses the first JSON value of text and decodes it; what follows the first
// value is not looked at. A text that is not JSON leaves `into` untouched.
status readState(std::string_view text, companionState& into);

}  // namespace varek
