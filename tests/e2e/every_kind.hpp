#pragma once

// A key of every kind on a state where each shows more than its plain
// word (marks, a cut call type, an active emergency), with the title that
// each must show, and every one of them a press that the companion is
// asked to carry out.

#include <string>
#include <vector>

namespace varek::e2e {

inline constexpr const char* everyKindState = R"({"authenticated":true,"cadConnected":true,
    "selectedUnit":{"id":"u1","callsign":"2A-12","status":"en_route","emergencyState":"officer_down"},
    "currentAssignment":{"number":"24-001234","type":"Structure fire, two alarms",
      "assignmentStatus":"on_scene","acknowledgedAt":"2026-12-15T08:00:00Z"},
    "currentActivity":{"code":"BUSY"},
    "activityDefinitions":[{"code":"busy"}],"activityDefinitionsLoaded":true})";

struct keyOfAKind {
  std::string action;  // after "com.varek.cad."; also the key's context
  std::string settings;
  std::string title;
};

inline std::vector<keyOfAKind> keysOfEveryKind() {
  return {
      {"connection", "null", "VAREK\n2A-12"},
      {"unit-status", R"({"status":"en_route"})", "✓\nEN ROUTE"},
      {"unit-activity", R"({"activity":"busy"})", "✓\nBUSY"},
      {"assignment-progress", R"({"status":"on_scene"})", "✓\nON SCENE"},
      {"acknowledge", "{}", "ACK\n✓"},
      {"current-call", "null", "24-001234\nStructure fire, t…"},
      {"clear-call", "null", "CLEAR\n2A-12"},
      {"emergency", "null", "CLEAR\nOFFICER DOWN"},
      {"open", R"({"target":"cad-fireems"})", "OPEN\nFIRE / EMS"},
  };
}

}  // namespace varek::e2e
