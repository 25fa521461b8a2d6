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
  visibleAction key =
      lookup(event.Context).value_or(visibleAction{event.Action, event.Payload.Settings});

  inFlight_.begin();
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
  // titles up to date all the same. The timer counts as in flight, and
  // its refresh begins before the timer ends.
  inFlight_.begin();
  if (!http.after(timing_.refreshAfterPress, [this] {
        refreshThen();
        inFlight_.end();
      }))
    inFlight_.end();
  inFlight_.end();
}

void plugin::inFlight::begin() {
  platform::lockGuard lock(mu);
  ++count;
}

void plugin::inFlight::end() {
  platform::lockGuard lock(mu);
  if (--count == 0) changed.notify_all();
}

void plugin::inFlight::waitNone() {
  platform::uniqueLock lock(mu);
  while (count != 0) lock.wait(changed);
}

void plugin::waitForTasks() {
  inFlight_.waitNone();
}

plugin::~plugin() {
  waitForTasks();
}

}  // namespace varek
