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
    logLine_("VAREK action failed: " + outcome->text());
    showAlert(context);
  } else {
    showOK(context);
  }
  // A refresh that cannot be set up is skipped: the next tick brings the
  // titles up to date all the same.
  (void)timers_.after(timing_.refreshAfterPress, [this] { refreshThen(); });
  inFlight_.end();
}

void plugin::inFlight::begin() {
  std::lock_guard lock(mu);
  ++count;
}

void plugin::inFlight::end() {
  std::lock_guard lock(mu);
  if (--count == 0) changed.notify_all();
}

bool plugin::inFlight::waitNone() {
  std::unique_lock lock(mu);
  const bool none = count == 0;
  changed.wait(lock, [this] { return count == 0; });
  return none;
}

void plugin::waitForTasks() {
  // A press sets up its refresh before it ends, and a timer's refresh
  // begins before the timer is spent, so that nothing falls between the two
  // counts; it is over when both are at rest at once.
  for (;;) {
    inFlight_.waitNone();
    timers_.waitIdle();
    if (inFlight_.waitNone()) return;
  }
}

plugin::~plugin() {
  waitForTasks();
}

}  // namespace varek
