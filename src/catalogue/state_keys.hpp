#pragma once

// The keys of the state document's records, in the order of their fields:
// one list, so that the tree's reading and the stream's cannot drift apart.

#include <array>
#include <string_view>

namespace varek::stateReading {

inline constexpr std::array<std::string_view, 7> stateKeys{"authenticated",
                                                           "cadConnected",
                                                           "selectedUnit",
                                                           "currentAssignment",
                                                           "currentActivity",
                                                           "activityDefinitions",
                                                           "activityDefinitionsLoaded"};
inline constexpr std::array<std::string_view, 4> unitKeys{"id", "callsign", "status",
                                                          "emergencyState"};
inline constexpr std::array<std::string_view, 7> assignmentKeys{
    "id", "callId", "number", "callNumber", "type", "assignmentStatus", "acknowledgedAt"};
inline constexpr std::array<std::string_view, 2> activityKeys{"code", "label"};

}  // namespace varek::stateReading
