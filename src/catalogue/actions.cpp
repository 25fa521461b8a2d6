/*
 * Turns the identifier of a pressed key, with its settings and the current state, into the request
 * for the companion, and writes that request as JSON. actionFor is a chain of exact comparisons
 * that ends in an error, and request leaves the parts it is not given empty. writeJson relies on
 * those empty parts to decide which members to leave out.
 */
#include "catalogue/catalogue.hpp"

namespace varek {
namespace {

constexpr std::string_view source = "streamdeck";

// Copies the parts into owned strings, because a view from settingValue may point into the
// settings.
actionRequest request(std::string_view action, std::string_view value = {},
                      std::string_view target = {}) {
  return {std::string(action), std::string(value), std::string(target), std::string(source)};
}

}  // namespace

result<actionRequest> actionFor(std::string_view action, const settingsMap* settings,
                                const companionState& state) {
  if (action == actions::connection) return request("cad.refresh");
  if (action == actions::unitStatus) {
    // A number such as {"status":7} falls back to "available". Text is neither trimmed nor folded,
    // so "Busy" misses the comparison below and goes out as a unit.status value.
    const auto v = settingValue(settings, "status", "available");
    // Status keys set up before activities existed still ask for "busy".
    if (v == "busy") return request("unit.activity", "busy");
    return request("unit.status", v);
  }
  if (action == actions::unitActivity) {
    const auto v = settingValue(settings, "activity", "busy");
    if (v == "clear") return request("unit.activity.clear");
    return request("unit.activity", v);
  }
  if (action == actions::assignmentProgress)
    return request("assignment.progress", settingValue(settings, "status", "en_route"));
  if (action == actions::acknowledge) return request("assignment.acknowledge");
  if (action == actions::currentCall) return request("call.open", {}, "current-call");
  if (action == actions::clearCall) return request("assignment.clear");
  if (action == actions::emergency) {
    // Without a selected unit the key can only raise an emergency, not clear one.
    if (state.SelectedUnit && emergencyActive(state.SelectedUnit->EmergencyState))
      return request("emergency.clear");
    return request("emergency.activate", "emergency");
  }
  if (action == actions::open)
    return request("nav.open", {}, settingValue(settings, "target", "mdt"));
  return fail("unknown VAREK action " + std::string(action));
}

status writeJson(json::writer& w, const actionRequest& r) {
  w.beginObject();
  w.key("action");
  w.string(r.Action);
  if (!r.Value.empty()) {
    w.key("value");
    w.string(r.Value);
  }
  if (!r.Target.empty()) {
    w.key("target");
    w.string(r.Target);
  }
  w.key("source");
  w.string(r.Source);
  w.endObject();
  return {};
}

}  // namespace varek
