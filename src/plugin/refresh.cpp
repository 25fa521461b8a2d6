#include <memory>

#include "plugin/plugin.hpp"

namespace varek {

void plugin::refresh() {
  const auto keys = snapshot();
  // Nothing on screen: the companion is neither asked nor started.
  if (keys->empty()) return;
  companionState state;
  const auto failed = http.fetchState(state);
  sendTitles(*keys, failed, state);
}

void plugin::refreshThen(std::function<void()> done) {
  auto keys = snapshot();
  if (keys->empty()) {
    if (done) done();
    return;
  }
  inFlight_.begin();
  http.fetchStateThen([this, keys, done = std::move(done)](status failed, companionState& state) {
    sendTitles(*keys, failed, state);
    if (done) done();
    inFlight_.end();
  });
}

void plugin::sendTitles(const visibleKeys& keys, const status& fetchFailed,
                        const companionState& state) {
  // The titles leave together: one write, and one wake-up of the host.
  std::vector<std::string> titles;
  if (fetchFailed) {
    http.tryStartCompanion();
    // Only the connection keys can honestly say something without a state;
    // every other key keeps the title it last had.
    for (const auto& [context, key] : keys)
      if (key.Action == actions::connection)
        titles.push_back(titleText(context, "COMPANION\nOFFLINE"));
  } else {
    titles.reserve(keys.size());
    for (const auto& [context, key] : keys)
      titles.push_back(titleText(context, titleFor(key.Action, key.Settings.get(), state)));
  }
  if (!titles.empty()) sendAll(titles);
}

}  // namespace varek
