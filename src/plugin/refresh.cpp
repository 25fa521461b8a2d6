#include <memory>
#include <optional>
#include <string>

#include "plugin/plugin.hpp"

namespace varek {

void plugin::refreshThen(std::function<void()> done) {
  auto keys = snapshot();
  // Nothing on screen: the companion is neither asked nor started.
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

// A title is short, so only the context can make the message too long,
// and it stays what it is for as long as the entry lives: the line that
// the connection would write for it at every refresh is written once.
std::optional<deckMessage> plugin::titleMessage(const std::string& context,
                                                const visibleAction& key, std::string_view title) {
  if (key.refusal->refused) return std::nullopt;
  std::string text = titleText(context, title);
  if (text.size() <= deckConnection::largestMessage) return deckMessage{std::move(text), context};
  if (!key.refusal->refused.exchange(true))
    logLine_("Stream Deck send failed: " + std::string(deckConnection::tooLarge));
  return std::nullopt;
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
        if (auto made = titleMessage(context, key, "COMPANION\nOFFLINE"))
          titles.push_back(std::move(*made));
    if (!titles.empty()) sendAll(std::move(titles));
    return;
  }
  std::vector<deckMessage> titles;
  titles.reserve(keys->size());
  for (const auto& [context, key] : *keys)
    if (auto one = titleMessage(context, key, titleFor(key.Action, key.Settings.get(), state)))
      titles.push_back(std::move(*one));
  // The titles leave together: one write, and one wake-up of the host.
  if (!titles.empty()) sendAll(std::move(titles));
}

}  // namespace varek
