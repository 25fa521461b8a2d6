#include <mutex>

#include "plugin/plugin.hpp"

namespace varek {

plugin::plugin(deckConnection& ws, companionLink& http, lineWriter logLine, pluginTiming timing,
               timerSettings timers)
    : ws(ws),
      http(http),
      logLine_(std::move(logLine)),
      timing_(timing),
      timers_(std::move(timers)) {}

void plugin::handle(std::string_view message) {
  auto read = readEvent(message);
  if (!read) return;
  streamDeckEvent& event = *read;

  if (event.Event == "keyDown") {
    keyDown(event);
    return;
  }
  if (event.Event == "willAppear") {
    {
      std::unique_lock lock(visibleMu);
      visible.insert_or_assign(event.Context,
                               visibleAction{event.Action, std::move(event.Payload.Settings)});
    }
    refresh();
    return;
  }
  if (event.Event == "willDisappear") {
    std::unique_lock lock(visibleMu);
    if (auto found = visible.find(event.Context); found != visible.end()) visible.erase(found);
    return;
  }
  if (event.Event == "didReceiveSettings") {
    {
      std::unique_lock lock(visibleMu);
      // The key keeps the action it appeared with, whatever this event says.
      if (auto found = visible.find(event.Context); found != visible.end())
        found->second = visibleAction{found->second.Action, std::move(event.Payload.Settings)};
    }
    refresh();
  }
}

visibleKeys plugin::snapshot() const {
  std::shared_lock lock(visibleMu);
  return visible;
}

std::optional<visibleAction> plugin::lookup(std::string_view context) const {
  std::shared_lock lock(visibleMu);
  if (auto found = visible.find(context); found != visible.end()) return found->second;
  return std::nullopt;
}

}  // namespace varek
