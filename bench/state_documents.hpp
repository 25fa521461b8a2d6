#pragma once

// State documents that the decode benches read.

#include <string>

namespace varek {

// A busy shift: a unit on a call, an activity, a handful of definitions;
// what an idle refresh reads again and again.
inline std::string shiftStateDocument() {
  return R"({"authenticated":true,"cadConnected":true,
    "selectedUnit":{"id":"u1","callsign":"2A-12","status":"en_route","emergencyState":"none"},
    "currentAssignment":{"id":"a1","number":"24-001734","type":"STRUCTURE FIRE WITH ENTRAPMENT",
      "assignmentStatus":"en_route","acknowledgedAt":"2026-12-15T19:00:00Z"},
    "currentActivity":{"code":"busy","label":"Busy"},
    "activityDefinitions":[{"code":"lunch"},{"code":"training"},{"code":"busy"}],
    "activityDefinitionsLoaded":true})";
}

// About 2 MiB: the largest answer the plugin reads, filled with activity
// definitions as a large community might have.
inline std::string largeStateDocument() {
  std::string doc = R"({"authenticated":true,"cadConnected":true,)"
                    R"("selectedUnit":{"id":"u1","callsign":"2A-12","status":"available"},)"
                    R"("activityDefinitionsLoaded":true,"activityDefinitions":[)";
  for (int i = 0; doc.size() < 2'000'000; ++i) {
    if (i) doc += ',';
    doc += R"({"code":"activity_)" + std::to_string(i) + R"(","label":"Activity number )" +
           std::to_string(i) + R"(","extra":{"color":"#c0ffee","order":)" + std::to_string(i) +
           "}}";
  }
  doc += "]}";
  return doc;
}

}  // namespace varek
