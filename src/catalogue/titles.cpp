/*
 * Chooses the text a key shows for an action, from the action's settings and the current state.
 * titleFor matches the action exactly, fills in a default setting where none is usable, and hands
 * over to a helper for the longer cases. The helpers only read the state, so the same inputs give
 * the same title, and a check mark line on top means the state already is what the key stands for.
 */
#include "catalogue/catalogue.hpp"
#include "text/text.hpp"

namespace varek {
namespace {

constexpr std::string_view checkMark = "✓\n";

std::string marked(bool isMarked, std::string_view code) {
  return isMarked ? std::string(checkMark) + label(code) : label(code);
}

// The selected unit's callsign when it has one, else the fallback word.
std::string_view callsignOr(const companionState& state, std::string_view fallback) {
  // An empty callsign counts as none. The view returned points into state or fallback, so it must
  // be used while both live.
  if (state.SelectedUnit && !state.SelectedUnit->Callsign.empty())
    return state.SelectedUnit->Callsign;
  return fallback;
}

bool activityIs(const companionState& state, std::string_view code) {
  return state.CurrentActivity && text::equalFold(state.CurrentActivity->Code, code);
}

std::string connectionTitle(const companionState& state) {
  // Authenticated is tested first and hides the CAD session when both are set.
  if (state.Authenticated) return "VAREK\n" + trimTitle(callsignOr(state, "ONLINE"), 12);
  if (state.CADConnected) return "CAD\nSESSION";
  return "COMPANION\nOFFLINE";
}

std::string unitStatusTitle(std::string_view v, const companionState& state) {
  // Only the exact spelling busy is answered from the current activity, ignoring case; Busy falls
  // through to the exact comparison with the unit's status.
  if (v == "busy") {
    if (!busyEnabled(state)) return "BUSY\nUNAVAILABLE";
    return marked(activityIs(state, "busy"), v);
  }
  return marked(state.SelectedUnit && state.SelectedUnit->Status == v, v);
}

std::string unitActivityTitle(std::string_view v, const companionState& state) {
  // A current activity counts as present even when its code is empty, so clear then offers to
  // clear it.
  if (v == "clear") return state.CurrentActivity ? "CLEAR\nACTIVITY" : "ACTIVITY\nCLEAR ✓";
  if (v == "busy" && !busyEnabled(state)) return "BUSY\nUNAVAILABLE";
  return marked(activityIs(state, v), v);
}

std::string acknowledgeTitle(const companionState& state) {
  const auto& call = state.CurrentAssignment;
  if (!call) return "NO\nCALL";
  // Only presence matters here: an acknowledgedAt of false or an empty string still counts as
  // acknowledged.
  if (call->AcknowledgedAt) return "ACK\n✓";
  if (!call->AssignmentStatus.empty() && call->AssignmentStatus != "assigned") return "ACK\n✓";
  return "ACK\nCALL";
}

std::string currentCallTitle(const companionState& state) {
  const auto& call = state.CurrentAssignment;
  if (!call) return "NO ACTIVE\nCALL";
  // Emptiness is tested before trimTitle trims, so a number of three spaces is chosen over
  // callNumber and leaves the first line blank.
  std::string_view number = !call->Number.empty()       ? std::string_view(call->Number)
                            : !call->CallNumber.empty() ? std::string_view(call->CallNumber)
                                                        : "CALL";
  std::string_view type = !call->Type.empty() ? std::string_view(call->Type) : "ACTIVE";
  return trimTitle(number, 16) + "\n" + trimTitle(type, 18);
}

std::string emergencyTitle(const companionState& state) {
  // emergencyActive ignores case and outer white space, but the label is made from the state's
  // text as received.
  if (state.SelectedUnit && emergencyActive(state.SelectedUnit->EmergencyState))
    return "CLEAR\n" + label(state.SelectedUnit->EmergencyState);
  return "EMERGENCY";
}

}  // namespace

std::string titleFor(std::string_view action, const settingsMap* settings,
                     const companionState& state) {
  if (action == actions::connection) return connectionTitle(state);
  if (action == actions::unitStatus)
    return unitStatusTitle(settingValue(settings, "status", "available"), state);
  if (action == actions::unitActivity)
    return unitActivityTitle(settingValue(settings, "activity", "busy"), state);
  if (action == actions::assignmentProgress) {
    // The comparison is exact, so a setting of EN_ROUTE stays unmarked when the assignment is
    // en_route.
    const auto v = settingValue(settings, "status", "en_route");
    return marked(state.CurrentAssignment && state.CurrentAssignment->AssignmentStatus == v, v);
  }
  if (action == actions::acknowledge) return acknowledgeTitle(state);
  if (action == actions::currentCall) return currentCallTitle(state);
  if (action == actions::clearCall) {
    if (!state.CurrentAssignment) return "NO\nCALL";
    return "CLEAR\n" + trimTitle(callsignOr(state, "UNIT"), 12);
  }
  if (action == actions::emergency) return emergencyTitle(state);
  if (action == actions::open) return "OPEN\n" + label(settingValue(settings, "target", "mdt"));
  return "VAREK";
}

}  // namespace varek
