#pragma once

// The running plugin's one central record, and everything it does with
// Stream Deck's events: the registry of visible keys, the titles, the key
// presses and the periodic work.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plugin/event.hpp"
#include "plugin/links.hpp"
#include "plugin/refresh_burst.hpp"
#include "plugin/refresh_queue.hpp"
#include "plugin/ticker.hpp"

namespace varek {

// One visible key: what it is and how it is set up.
struct visibleAction {
  std::string Action;
  sharedSettings Settings;
  // Set once a title for the key could not be sent because its message can
  // never fit in one (its context is too long): the key gets no title more,
  // and no line more, until it appears again or gets new settings, which
  // make a new entry.
  bool titleRefused = false;
  // The registry change that made the entry: a refresh titles only the
  // entries made before its state read began, and the refresh that a newer
  // one asks for titles it from a read that began after it.
  std::uint64_t made = 0;
};

using visibleKeys = std::map<std::string, visibleAction, std::less<>>;

// The setTitle message that gives the key in context its title, as JSON
// text: written directly, for a refresh writes one for every key.
std::string titleText(std::string_view context, std::string_view title);

struct pluginTiming {
  std::chrono::milliseconds refreshPeriod{1200};
  std::chrono::milliseconds heartbeatPeriod{2000};
  std::chrono::milliseconds refreshAfterPress{120};
  // How long the events of a page may pause before the refresh they ask
  // for begins, and the longest it waits for them (see refreshBurst). A
  // host that sends with Nagle's algorithm holds its next events until the
  // plugin acknowledges the last, which Linux delays by up to 40 ms: a
  // shorter pause would cut a page at every such gap. The limit keeps a
  // key's first title within about a tenth of a second.
  std::chrono::milliseconds burstQuiet{50};
  std::chrono::milliseconds burstLimit{100};
};

// Writes one line on standard error.
using lineWriter = std::function<void(std::string_view)>;

// Everything here runs on the program's one event loop: Stream Deck's
// events, the companion's answers and the timers all come there, one at a
// time, so nothing is locked.
class plugin {
 public:
  plugin(deckConnection& ws, companionLink& http, lineWriter logLine, pluginTiming timing = {});
  plugin(const plugin&) = delete;
  plugin& operator=(const plugin&) = delete;

  // Acts on one message from Stream Deck. Never waits for the companion: a
  // key press behind a page of keys that appears is read at once.
  void handle(std::string_view message);

  // Sends every visible key its title from one fresh state document,
  // without waiting: the titles go out once the state is in, to the keys
  // that were visible when it was asked for and still are, and then done
  // is told.
  void refreshThen(std::function<void()> done = {});
  // A refresh that joins those already asked for (see refreshQueue): it
  // runs now, or once the one under way has ended; done is told when the
  // refresh that served it has ended.
  void requestRefresh(std::function<void()> done = {});
  // The refresh that a change of the registry asks for: once the burst of
  // events it is part of has paused (see refreshBurst).
  void requestRefreshAfterBurst();

  // Starts one press and returns at once: the press goes on, beside every
  // other press, as the companion's answers come in.
  void keyDown(const streamDeckEvent& event);

  // Starts refreshing and sending heartbeats on their periods, for as long
  // as the plugin lives: one tick's work at a time, each run to its end
  // before the next tick is taken, so that a slow heartbeat holds back the
  // refreshes behind it and ticks never pile up. A tick's refresh joins
  // those already asked for. When the link cannot run timers, the error
  // says why.
  status startTicker();

  // Messages that leave together, in order; a line for each that fails.
  void sendAll(std::vector<deckMessage> messages);
  void showAlert(std::string_view context);
  void showOK(std::string_view context);

  // The entry of the key in context, if it is visible.
  const visibleAction* lookup(std::string_view context) const;
  const visibleKeys& keysForTesting() const { return visible_; }

  deckConnection& ws;
  companionLink& http;

 private:
  // The press on context is over: the OK mark, or one line on standard
  // error and the alert mark; then the refresh after it is set up.
  void answerPress(std::string_view context, const status& outcome);
  // Takes the tick due, if any, and runs its work; else waits for the next.
  void nextTick();
  // The burst's timer fired.
  void burstTimerFired();
  // Runs the refreshes that refreshes_ lets run, one after another.
  void runQueuedRefresh();
  // The title message for the key, or nothing when it can never be sent:
  // then one line says so, the first time.
  std::optional<deckMessage> titleMessage(const std::string& context, visibleAction& key,
                                          std::string_view title);
  // The titles of the keys visible since change asked, from the state or
  // what can be shown without one.
  void sendTitles(const status& fetched, const companionState& state, std::uint64_t asked);
  // A new entry for the key in context, counted as the latest change.
  void makeVisible(std::string context, std::string action, sharedSettings settings);

  visibleKeys visible_;
  std::uint64_t changes_ = 0;
  lineWriter logLine_;
  pluginTiming timing_;
  refreshQueue refreshes_;
  refreshBurst burst_;
  // Only the ticker's own work touches it, one tick at a time.
  std::optional<tickerPair> tickers_;
};

}  // namespace varek
