/*
 * Plays one step of a repeating seven-step shift by editing the CAD state document in place and
 * returning a line for the log. The step number keeps growing: its remainder picks the event, its
 * quotient the call. The steps build on what earlier ones left in the state, yet each can cope
 * with a document that was replaced in between.
 */
#include "scenario.hpp"

#include <array>

#include "cad_state.hpp"

namespace varek::sim {
namespace {

// Every member a step touches exists before any reference into the state is
// taken, since adding a member may move the others.
boost::json::object& prepare(boost::json::object& state) {
  state["authenticated"] = true;
  state["cadConnected"] = true;
  // Naming a member is enough to add it as null when absent; a value already there is kept.
  state["currentAssignment"];
  state["currentActivity"];
  auto& unit = state["selectedUnit"];
  if (!unit.is_object()) unit = shiftStartState().at("selectedUnit");
  return unit.as_object();
}

// Each call of the shift gets its own number.
std::string callNumber(std::size_t step) {
  // Whole division keeps the number for a round: steps 0 to 6 give 24-01873, steps 7 to 13 give
  // 24-01874.
  return "24-0" + std::to_string(1873 + step / shiftSteps);
}

}  // namespace

std::string applyShiftStep(boost::json::object& state, std::size_t step, std::string_view now) {
  auto& unit = prepare(state);
  const std::string number = callNumber(step);
  switch (step % shiftSteps) {
    case 0:
      unit["status"] = "available";
      unit["emergencyState"] = "none";
      state["currentAssignment"] = nullptr;
      state["currentActivity"] = nullptr;
      return "shift start: 2A-12 available, no call";
    case 1:
      unit["status"] = "dispatched";
      state["currentAssignment"] = boost::json::object{
          {"id", "asg-" + number},
          {"callId", "call-" + number},
          {"number", number},
          {"callNumber", number},
          {"type", "Traffic collision"},
          {"assignmentStatus", "assigned"},
          {"acknowledgedAt", nullptr},
      };
      return "call " + number + " arrives: Traffic collision, 2A-12 assigned";
    case 2:
    case 3: {
      const std::string status = step % shiftSteps == 2 ? "en_route" : "on_scene";
      auto& assignment = state["currentAssignment"];
      // Without a call to move on, the arrival of this round's call is played instead. Step 9
      // becomes 9 - 2 + 1 = 8, which has the same call number and lands in case 1, so this goes
      // one level deep.
      if (!assignment.is_object()) return applyShiftStep(state, step - step % shiftSteps + 1, now);
      auto& a = assignment.as_object();
      // A call acknowledged earlier keeps its first time.
      if (a["acknowledgedAt"].is_null()) a["acknowledgedAt"] = now;
      a["assignmentStatus"] = status;
      unit["status"] = status;
      return "2A-12 " + status + " on call " + number;
    }
    case 4:
      unit["emergencyState"] = "emergency";
      return "2A-12 raises an EMERGENCY";
    case 5:
      unit["emergencyState"] = "none";
      return "emergency of 2A-12 cleared";
    default:
      state["currentAssignment"] = nullptr;
      state["currentActivity"] = nullptr;
      unit["status"] = "available";
      return "call " + number + " cleared, 2A-12 available";
  }
}

}  // namespace varek::sim
