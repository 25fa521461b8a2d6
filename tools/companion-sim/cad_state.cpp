/*
 * Applies the plugin's actions to a JSON state document in place. applyAction checks the request's
 * form, finds the handler by name, checks the sign-in and then hands over a context that refers to
 * the state and the request. Each handler makes its refusals before its first write, which is what
 * keeps a refused action from changing the state. A JSON null in the state stands for no call, no
 * unit or no activity.
 */
#include "cad_state.hpp"

#include <array>

#include "text/text.hpp"

namespace varek::sim {
namespace {

// A missing member and one that is not a string both read as empty, so {"value":42} counts as no
// value.
std::string textAt(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return {};
  return std::string(v->get_string());
}

// Gives null for a missing member, a JSON null and any other non-object alike, so
// "currentAssignment": null means there is no call.
boost::json::object* objectAt(boost::json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v ? v->if_object() : nullptr;
}

actionOutcome refused(int status, std::string why) {
  return {status, std::move(why), {}};
}
actionOutcome applied(std::string summary) {
  return {200, {}, std::move(summary)};
}

// Statuses that an assignment and its unit share while the call runs.
bool unitFollows(std::string_view assignmentStatus) {
  // With "on_scene" the unit's status changes along with the assignment's; a status outside this
  // list changes the assignment alone.
  static constexpr std::array<std::string_view, 4> shared{"en_route", "on_scene", "transporting",
                                                          "at_destination"};
  for (const auto s : shared)
    if (s == assignmentStatus) return true;
  return false;
}

struct request {
  std::string action, value, target;
};

// The unit and the assignment are looked up afresh on every use: adding a
// member to the state may move the ones already there.
struct context {
  boost::json::object& state;
  // Refers to the request held by applyAction, so a context must not outlive that call.
  const request& r;
  std::string_view now;
  boost::json::object* unit() const { return objectAt(state, "selectedUnit"); }
  boost::json::object* assignment() const { return objectAt(state, "currentAssignment"); }
  std::string callsign() const {
    return unit() ? textAt(*unit(), "callsign") : std::string("unit");
  }
};

actionOutcome needsValue(const context& c) {
  return refused(400, c.r.action + " needs a value");
}
actionOutcome needsUnit() {
  return refused(409, "No unit is selected");
}
actionOutcome needsCall(const context& c) {
  return refused(409, "Unit " + c.callsign() + " has no current call");
}

actionOutcome unitStatus(context& c) {
  if (c.r.value.empty()) return needsValue(c);
  if (!c.unit()) return needsUnit();
  (*c.unit())["status"] = c.r.value;
  return applied(c.callsign() + " status " + c.r.value);
}

actionOutcome unitActivity(context& c) {
  if (c.r.value.empty()) return needsValue(c);
  if (!c.unit()) return needsUnit();
  // Stands as it is while no definitions are loaded: the value is then both code and label.
  boost::json::object activity{{"code", c.r.value}, {"label", c.r.value}};
  const auto* loaded = c.state.if_contains("activityDefinitionsLoaded");
  if (loaded && loaded->is_bool() && loaded->get_bool()) {
    // Codes are compared without regard to case; among entries with equal codes the last one wins.
    const boost::json::object* offered = nullptr;
    if (const auto* list = c.state.if_contains("activityDefinitions"); list && list->is_array())
      for (const auto& entry : list->get_array())
        if (const auto* o = entry.if_object(); o && text::equalFold(textAt(*o, "code"), c.r.value))
          offered = o;
    if (!offered)
      return refused(409, "Activity " + c.r.value + " is not offered in this community");
    // The community's own spelling goes into the state: "BUSY" is stored as code "busy" with label
    // "Busy", while the summary keeps the text that was sent.
    activity = {{"code", textAt(*offered, "code")}, {"label", textAt(*offered, "label")}};
  }
  c.state["currentActivity"] = std::move(activity);
  return applied(c.callsign() + " activity " + c.r.value);
}

actionOutcome clearActivity(context& c) {
  if (!c.unit()) return needsUnit();
  c.state["currentActivity"] = nullptr;
  return applied(c.callsign() + " activity cleared");
}

actionOutcome progress(context& c) {
  if (c.r.value.empty()) return needsValue(c);
  if (!c.assignment()) return needsCall(c);
  (*c.assignment())["assignmentStatus"] = c.r.value;
  // Only the call is required here; without a selected unit the assignment still moves on.
  if (c.unit() && unitFollows(c.r.value)) (*c.unit())["status"] = c.r.value;
  return applied("call " + textAt(*c.assignment(), "number") + " " + c.r.value);
}

actionOutcome acknowledge(context& c) {
  if (!c.assignment()) return needsCall(c);
  // operator[] adds the member as null when it is absent, so the first acknowledgement sets the
  // time and a repeated one succeeds without moving it.
  auto& at = (*c.assignment())["acknowledgedAt"];
  if (at.is_null()) at = c.now;
  return applied("call " + textAt(*c.assignment(), "number") + " acknowledged");
}

actionOutcome clearCall(context& c) {
  if (!c.assignment()) return needsCall(c);
  // Copied first, because the next line destroys the assignment it is read from.
  const std::string number = textAt(*c.assignment(), "number");
  c.state["currentAssignment"] = nullptr;
  if (c.unit()) (*c.unit())["status"] = "available";
  return applied("call " + number + " cleared, " + c.callsign() + " available");
}

actionOutcome raiseEmergency(context& c) {
  if (!c.unit()) return needsUnit();
  (*c.unit())["emergencyState"] = c.r.value.empty() ? std::string("emergency") : c.r.value;
  return applied("EMERGENCY raised by " + c.callsign());
}

actionOutcome clearEmergency(context& c) {
  if (!c.unit()) return needsUnit();
  (*c.unit())["emergencyState"] = "none";
  return applied("emergency of " + c.callsign() + " cleared");
}

actionOutcome refresh(context& c) {
  // Needs neither a unit nor a call, and adds the member when it is absent.
  c.state["cadConnected"] = true;
  return applied("CAD link refreshed");
}

// Changes nothing in the state; like openScreen, it only checks its precondition and reports in
// the summary.
actionOutcome openCall(context& c) {
  if (!c.assignment()) return needsCall(c);
  return applied("opened call " + textAt(*c.assignment(), "number"));
}

actionOutcome openScreen(context& c) {
  if (c.r.target.empty()) return refused(400, "nav.open needs a target");
  return applied("opened screen " + c.r.target);
}

}  // namespace

boost::json::object shiftStartState() {
  return {
      {"authenticated", true},
      {"cadConnected", true},
      {"selectedUnit",
       {{"id", "unit-2a12"},
        {"callsign", "2A-12"},
        {"status", "available"},
        {"emergencyState", "none"}}},
      {"currentAssignment", nullptr},
      {"currentActivity", nullptr},
      {"activityDefinitions",
       boost::json::array{
           boost::json::object{{"code", "busy"}, {"label", "Busy"}},
           boost::json::object{{"code", "meal"}, {"label", "Meal break"}},
           boost::json::object{{"code", "training"}, {"label", "Training"}},
           boost::json::object{{"code", "report_writing"}, {"label", "Report writing"}}}},
      {"activityDefinitionsLoaded", true},
  };
}

actionOutcome applyAction(boost::json::object& state, const boost::json::value& body,
                          std::string_view now) {
  const auto* o = body.if_object();
  if (!o || !o->contains("action") || !o->at("action").is_string())
    return refused(400, R"(An action request is a JSON object with an "action" text)");
  const request r{textAt(*o, "action"), textAt(*o, "value"), textAt(*o, "target")};

  using handler = actionOutcome (*)(context&);
  struct entry {
    std::string_view action;
    handler apply;
  };
  // The size is part of the type, so adding an action means raising it too.
  static constexpr std::array<entry, 11> actions{{
      {"unit.status", unitStatus},
      {"unit.activity", unitActivity},
      {"unit.activity.clear", clearActivity},
      {"assignment.progress", progress},
      {"assignment.acknowledge", acknowledge},
      {"assignment.clear", clearCall},
      {"emergency.activate", raiseEmergency},
      {"emergency.clear", clearEmergency},
      {"cad.refresh", refresh},
      {"call.open", openCall},
      {"nav.open", openScreen},
  }};
  handler apply = nullptr;
  // Names must match exactly, case included: "Unit.Status" is unknown.
  for (const auto& e : actions)
    if (e.action == r.action) apply = e.apply;
  if (!apply) return refused(400, "Unknown action " + r.action);

  const auto* signedIn = state.if_contains("authenticated");
  // An absent or non-boolean member counts as signed out. A refresh is let through so that the
  // link can be restored even then; an unknown action has already got its 400 above, signed in or
  // not.
  if (r.action != "cad.refresh" && !(signedIn && signedIn->is_bool() && signedIn->get_bool()))
    return refused(401, "Nobody is signed in to VAREK CAD");

  context c{state, r, now};
  return apply(c);
}

}  // namespace varek::sim
