#include "plugin/plugin.hpp"

namespace varek {

void plugin::refresh() {
  const visibleKeys keys = snapshot();
  // Nothing on screen: the companion is neither asked nor started.
  if (keys.empty()) return;

  // The titles leave together: one write, and one wake-up of the host.
  std::vector<boost::json::object> titles;
  companionState state;
  if (http.fetchState(state)) {
    http.tryStartCompanion();
    // Only the connection keys can honestly say something without a state;
    // every other key keeps the title it last had.
    for (const auto& [context, key] : keys)
      if (key.Action == actions::connection)
        titles.push_back(titleMessage(context, "COMPANION\nOFFLINE"));
  } else {
    titles.reserve(keys.size());
    for (const auto& [context, key] : keys)
      titles.push_back(titleMessage(context, titleFor(key.Action, key.Settings.get(), state)));
  }
  if (!titles.empty()) sendAll(titles);
}

}  // namespace varek
