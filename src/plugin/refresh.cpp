#include <optional>
#include <string>

#include "plugin/plugin.hpp"

namespace varek {

void plugin::refreshThen(std::function<void()> done) {
  // Nothing on screen: the companion is neither asked nor started.
  if (visible_.empty()) {
    if (done) done();
    return;
  }
  http.fetchStateThen(
      [this, asked = changes_, done = std::move(done)](status fetched, companionState& state) {
        sendTitles(fetched, state, asked);
        if (done) done();
      });
}

void plugin::requestRefresh(std::function<void()> done) {
  if (refreshes_.ask(std::move(done))) runQueuedRefresh();
}

void plugin::requestRefreshAfterBurst() {
  if (!burst_.ask(refreshBurst::clock::now())) return;
  // Without a timer the refresh cannot wait: it begins now, as it would
  // for a lone event.
  if (!http.after(timing_.burstQuiet, [this] { burstTimerFired(); })) {
    (void)burst_.due(refreshBurst::clock::time_point::max());
    requestRefresh();
  }
}

void plugin::burstTimerFired() {
  const auto again = burst_.due(refreshBurst::clock::now());
  if (!again) return requestRefresh();
  // Once the link has run one timer it runs them all.
  (void)http.after(std::chrono::ceil<std::chrono::milliseconds>(*again),
                   [this] { burstTimerFired(); });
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
std::optional<deckMessage> plugin::titleMessage(const std::string& context, visibleAction& key,
                                                std::string_view title) {
  if (key.titleRefused) return std::nullopt;
  std::string text = titleText(context, title);
  if (text.size() <= deckConnection::largestMessage) return deckMessage{std::move(text), context};
  key.titleRefused = true;
  logLine_("Stream Deck send failed: " + std::string(deckConnection::tooLarge));
  return std::nullopt;
}

void plugin::sendTitles(const status& fetched, const companionState& state, std::uint64_t asked) {
  if (!fetched) {
    http.tryStartCompanion();
    // Only the connection keys can honestly say something without a state;
    // every other key keeps the title it last had.
    std::vector<deckMessage> titles;
    for (auto& [context, key] : visible_)
      if (key.made <= asked && key.Action == actions::connection)
        if (auto made = titleMessage(context, key, "COMPANION\nOFFLINE"))
          titles.push_back(std::move(*made));
    if (!titles.empty()) sendAll(std::move(titles));
    return;
  }
  std::vector<deckMessage> titles;
  titles.reserve(visible_.size());
  for (auto& [context, key] : visible_) {
    if (key.made > asked) continue;
    if (auto one = titleMessage(context, key, titleFor(key.Action, key.Settings.get(), state)))
      titles.push_back(std::move(*one));
  }
  // The titles leave together: one write, and one wake-up of the host.
  if (!titles.empty()) sendAll(std::move(titles));
}

}  // namespace varek
