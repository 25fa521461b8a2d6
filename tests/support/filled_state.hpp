#pragma once

// A companionState whose every field holds something, to read a document
// into and see which fields the document leaves as they were.

#include "catalogue/state.hpp"

namespace varek::testing {

inline companionState filledState() {
  companionState s;
  s.Authenticated = s.CADConnected = s.ActivityDefinitionsLoaded = true;
  s.SelectedUnit = unitState{"old-id", "old-callsign", "old-status", "old-emergency"};
  s.CurrentAssignment = assignmentState{"old-id",   "old-call",   "old-number", "old-callNumber",
                                        "old-type", "old-status", true};
  s.CurrentActivity = activityEntry{"old-code", "old-label"};
  s.ActivityDefinitions = {{"old-a", "A"}, {"old-b", "B"}};
  return s;
}

}  // namespace varek::testing
