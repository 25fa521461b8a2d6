/*
 * Turns Stream Deck messages into changes of the visible keys, presses and refreshes. handle()
 * reads a message, drops it if it can't be read, and acts on its event name; other names do
 * nothing. The map of keys is replaced whole and never changed in place, so snapshot() can hand it
 * out and its holder can read it without a lock.
 */
#include "plugin/plugin.hpp"

namespace varek {

plugin::plugin(deckConnection& ws, companionLink& http, lineWriter logLine, pluginTiming timing)
    : ws(ws), http(http), logLine_(std::move(logLine)), timing_(timing) {}

void plugin::handle(std::string_view message) {
  // Events take effect in the order Stream Deck sent them only while one
  // thread handles them all.
  mainLoop_.check();
  auto read = readEvent(message);
  if (!read) return;
  streamDeckEvent& event = *read;

  if (event.Event == "keyDown") {
    keyDown(event);
    return;
  }
  if (event.Event == "willAppear") {
    changeVisible([&](visibleKeys& keys) {
      keys.insert_or_assign(event.Context,
                            visibleAction{event.Action, std::move(event.Payload.Settings)});
    });
    requestRefresh();
    return;
  }
  if (event.Event == "willDisappear") {
    changeVisible([&](visibleKeys& keys) {
      // A key that isn't there leaves the map as it was.
      if (auto found = keys.find(event.Context); found != keys.end()) keys.erase(found);
    });
    return;
  }
  if (event.Event == "didReceiveSettings") {
    changeVisible([&](visibleKeys& keys) {
      // The key keeps the action it appeared with, whatever this event says.
      if (auto found = keys.find(event.Context); found != keys.end())
        found->second = visibleAction{found->second.Action, std::move(event.Payload.Settings)};
    });
    // Asked for even when the key is unknown and nothing changed.
    requestRefresh();
  }
}

void plugin::changeVisible(const std::function<void(visibleKeys&)>& change) {
  platform::lockGuard lock(visibleMu);
  // The lock covers the copy as well as the swap, so no other change can be lost between them.
  // Holders of the old map keep it alive.
  auto next = std::make_shared<visibleKeys>(*visible);
  change(*next);
  visible = std::move(next);
}

std::shared_ptr<const visibleKeys> plugin::snapshot() const {
  platform::sharedLockGuard lock(visibleMu);
  return visible;
}

std::optional<visibleAction> plugin::lookup(std::string_view context) const {
  platform::sharedLockGuard lock(visibleMu);
  if (auto found = visible->find(context); found != visible->end()) return found->second;
  return std::nullopt;
}

}  // namespace varek
