/*
 * Builds the text by appending name=value pairs in a fixed order, so two descriptions can be
 * compared by eye from left to right. Optional parts that are absent shrink to a single "(none)"
 * entry.
 */
#pragma once

// Every field of a companionState as one line of text, so that a test or a
// fuzz target that finds two records different can show both.

#include <string>
#include <string_view>

#include "catalogue/state.hpp"

namespace varek::testing {

inline std::string describeState(const companionState& s) {
  std::string out;
  const auto add = [&out](std::string_view name, std::string_view value) {
    out.append(name).append("=").append(value).append(" ");
  };
  // The quotes tell an empty string, shown as "", from an absent part.
  const auto quoted = [](std::string_view text) { return "\"" + std::string(text) + "\""; };
  add("authenticated", s.Authenticated ? "true" : "false");
  add("cadConnected", s.CADConnected ? "true" : "false");
  // The reference is tested for presence, so the fields are read only when a unit is there.
  if (const auto& u = s.SelectedUnit) {
    add("unit.id", quoted(u->ID));
    add("unit.callsign", quoted(u->Callsign));
    add("unit.status", quoted(u->Status));
    add("unit.emergencyState", quoted(u->EmergencyState));
  } else {
    add("unit", "(none)");
  }
  if (const auto& a = s.CurrentAssignment) {
    add("call.id", quoted(a->ID));
    add("call.callId", quoted(a->CallID));
    add("call.number", quoted(a->Number));
    add("call.callNumber", quoted(a->CallNumber));
    add("call.type", quoted(a->Type));
    add("call.assignmentStatus", quoted(a->AssignmentStatus));
    add("call.acknowledgedAt", a->AcknowledgedAt ? "(given)" : "(none)");
  } else {
    add("call", "(none)");
  }
  if (const auto& c = s.CurrentActivity)
    add("activity", quoted(c->Code) + ":" + quoted(c->Label));
  else
    add("activity", "(none)");
  // Keeps the list's order, with a comma after each entry; no definitions give "[]".
  std::string definitions = "[";
  for (const auto& d : s.ActivityDefinitions)
    definitions += quoted(d.Code) + ":" + quoted(d.Label) + ",";
  add("definitions", definitions + "]");
  // Tells an empty list that was loaded from one not loaded yet.
  add("definitionsLoaded", s.ActivityDefinitionsLoaded ? "true" : "false");
  return out;
}

}  // namespace varek::testing
