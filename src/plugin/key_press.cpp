#include "plugin/plugin.hpp"

namespace varek {
namespace {

bool asksForBusy(const actionRequest& r) {
  return r.Action == "unit.activity" && r.Value == "busy";
}

}  // namespace

void plugin::keyDown(const streamDeckEvent& event) {
  // A key that left the screen (or never announced itself) is still
  // pressed as the event describes it.
  const visibleAction key =
      lookup(event.Context).value_or(visibleAction{event.Action, event.Payload.Settings});

  // Without a state the press still goes on: the action is asked for as
  // the empty state implies.
  companionState state;
  (void)http.fetchState(state);

  status outcome;
  if (auto request = actionFor(key.Action, key.Settings.get(), state); !request)
    outcome = request.error();
  else if (asksForBusy(*request) && !busyEnabled(state))
    outcome = error("Busy activity is not enabled for this community");
  else
    outcome = http.postAction(*request);

  if (outcome)
    failAction(event.Context, *outcome);
  else
    showOK(event.Context);
  // A refresh that cannot be set up is skipped: the next tick brings the
  // titles up to date all the same.
  (void)tasks_.after(timing_.refreshAfterPress, [this] { refresh(); });
}

void plugin::failAction(std::string_view context, const error& why) {
  logLine_("VAREK action failed: " + why.text());
  showAlert(context);
}

}  // namespace varek
