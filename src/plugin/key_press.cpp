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
  const visibleAction* found = lookup(event.Context);
  visibleAction key = found ? *found : visibleAction{event.Action, event.Payload.Settings};

  // Without a state the press still goes on: the action is asked for as
  // the empty state implies.
  http.fetchStateThen(
      [this, key = std::move(key), context = event.Context](status, companionState& state) {
        auto request = actionFor(key.Action, key.Settings.get(), state);
        if (!request) return answerPress(context, request.error());
        if (asksForBusy(*request) && !busyEnabled(state))
          return answerPress(context, error("Busy activity is not enabled for this community"));
        http.postActionThen(*request,
                            [this, context](status outcome) { answerPress(context, outcome); });
      });
}

void plugin::answerPress(std::string_view context, const status& outcome) {
  if (outcome) {
    showOK(context);
  } else {
    logLine_("VAREK action failed: " + outcome.error().text());
    showAlert(context);
  }
  // A refresh that cannot be set up is skipped: the next tick brings the
  // titles up to date all the same.
  (void)http.after(timing_.refreshAfterPress, [this] { refreshThen(); });
}

}  // namespace varek
