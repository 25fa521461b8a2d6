#include "plugin/plugin.hpp"

namespace varek {

void plugin::refresh() {
  const visibleKeys keys = snapshot();
  // Nothing on screen: the companion is neither asked nor started.
  if (keys.empty()) return;

  companionState state;
  if (http.fetchState(state)) {
    http.tryStartCompanion();
    // Only the connection keys can honestly say something without a state;
    // every other key keeps the title it last had.
    for (const auto& [context, key] : keys)
      if (key.Action == actions::connection) setTitle(context, "COMPANION\nOFFLINE");
    return;
  }
  for (const auto& [context, key] : keys)
    setTitle(context, titleFor(key.Action, key.Settings.get(), state));
}

}  // namespace varek
