/*
 * Turns each message from Stream Deck into a change of the visible-key registry or a key press;
 * one that cannot be read is dropped before either. Appearing and changed settings both store a
 * whole new entry and ask for a refresh, while disappearing only erases.
 */
#include "plugin/plugin.hpp"

namespace varek {

plugin::plugin(deckConnection& ws, companionLink& http, lineWriter logLine, pluginTiming timing)
    : ws(ws),
      http(http),
      logLine_(std::move(logLine)),
      timing_(timing),
      burst_(timing.burstQuiet, timing.burstLimit) {}

void plugin::handle(std::string_view message) {
  auto read = readEvent(message);
  if (!read) return;
  streamDeckEvent& event = *read;

  if (event.Event == "keyDown") {
    keyDown(event);
    return;
  }
  if (event.Event == "willAppear") {
    makeVisible(std::move(event.Context), std::move(event.Action),
                std::move(event.Payload.Settings));
    requestRefreshAfterBurst();
    return;
  }
  if (event.Event == "willDisappear") {
    if (auto found = visible_.find(event.Context); found != visible_.end()) visible_.erase(found);
    return;
  }
  if (event.Event == "didReceiveSettings") {
    // The key keeps the action it appeared with, whatever this event says.
    if (auto found = visible_.find(event.Context); found != visible_.end())
      makeVisible(std::move(event.Context), std::move(found->second.Action),
                  std::move(event.Payload.Settings));
    requestRefreshAfterBurst();
  }
}

// A fresh entry resets titleRefused and takes the next change number, so a refresh whose state
// read began earlier leaves this key to a later one.
void plugin::makeVisible(std::string context, std::string action, sharedSettings settings) {
  visible_.insert_or_assign(
      std::move(context), visibleAction{std::move(action), std::move(settings), false, ++changes_});
}

// Points into the registry: copy the entry, as keyDown does, before anything can erase or replace
// it.
const visibleAction* plugin::lookup(std::string_view context) const {
  const auto found = visible_.find(context);
  return found == visible_.end() ? nullptr : &found->second;
}

}  // namespace varek
