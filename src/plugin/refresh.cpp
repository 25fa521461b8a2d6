#include <memory>

#include "plugin/plugin.hpp"

namespace varek {

void plugin::refresh() {
  const auto keys = snapshot();
  // Nothing on screen: the companion is neither asked nor started.
  if (keys->empty()) return;
  companionState state;
  const auto fetched = http.fetchState(state);
  sendTitles(keys, fetched, state);
}

void plugin::refreshThen(std::function<void()> done) {
  auto keys = snapshot();
  if (keys->empty()) {
    if (done) done();
    return;
  }
  inFlight_.begin();
  http.fetchStateThen([this, keys, done = std::move(done)](status fetched, companionState& state) {
    sendTitles(keys, fetched, state);
    if (done) done();
    inFlight_.end();
  });
}

void plugin::requestRefresh(std::function<void()> done) {
  if (refreshes_.ask(std::move(done))) runQueuedRefresh();
}

void plugin::runQueuedRefresh() {
  refreshThen([this] {
    auto after = refreshes_.ended();
    // The next one first: its registry and state are taken now, and those
    // told may ask for another, which then joins it.
    if (after.runNext) runQueuedRefresh();
    for (const auto& told : after.tell) told();
  });
}

void plugin::sendTitles(const std::shared_ptr<const visibleKeys>& keys, const status& fetched,
                        const companionState& state) {
  if (!fetched) {
    http.tryStartCompanion();
    // Only the connection keys can honestly say something without a state;
    // every other key keeps the title it last had.
    std::vector<deckMessage> titles;
    for (const auto& [context, key] : *keys)
      if (key.Action == actions::connection)
        titles.push_back({titleText(context, "COMPANION\nOFFLINE"), context});
    if (!titles.empty()) sendAll(std::move(titles));
    return;
  }
  const auto titles = titlesMade_.titlesFor(keys, state, [&] {
    std::vector<deckMessage> made;
    made.reserve(keys->size());
    for (const auto& [context, key] : *keys)
      made.push_back(
          {titleText(context, titleFor(key.Action, key.Settings.get(), state)), context});
    return made;
  });
  // The titles leave together: one write, and one wake-up of the host.
  if (!titles->empty()) sendAll(*titles);
}

}  // namespace varek
