#pragma once

// The running plugin's one central record, and everything it does with
// Stream Deck's events: the registry of visible keys, the titles, the key
// presses and the periodic work.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/guarded.hpp"
#include "platform/thread_owner.hpp"
#include "plugin/event.hpp"
#include "plugin/links.hpp"
#include "plugin/refresh_queue.hpp"
#include "plugin/ticker.hpp"

namespace varek {

// Set once a title for a key could not be sent because its message can
// never fit in one (its context is too long): the key gets no title more,
// and no line more, until it appears again or gets new settings, which
// make a new entry.
struct titleRefusal {
  std::atomic<bool> refused{false};
};

// One visible key: what it is and how it is set up.
struct visibleAction {
  std::string Action;
  sharedSettings Settings;
  // Shared by the copies of this entry in later registries.
  std::shared_ptr<titleRefusal> refusal = std::make_shared<titleRefusal>();
};

using visibleKeys = std::map<std::string, visibleAction, std::less<>>;

// The setTitle message that gives the key in context its title, as JSON
// text: written directly, for a refresh writes one for every key.
std::string titleText(std::string_view context, std::string_view title);

struct pluginTiming {
  std::chrono::milliseconds refreshPeriod{1200};
  std::chrono::milliseconds heartbeatPeriod{2000};
  std::chrono::milliseconds refreshAfterPress{120};
};

// Writes one line on standard error.
using lineWriter = std::function<void(std::string_view)>;

class plugin {
 public:
  plugin(deckConnection& ws, companionLink& http, lineWriter logLine, pluginTiming timing = {});
  // Waits for the presses and refreshes still under way; the program
  // itself never gets here, it ends without waiting.
  ~plugin();
  plugin(const plugin&) = delete;
  plugin& operator=(const plugin&) = delete;

  // Acts on one message from Stream Deck. Runs on the main loop only, and
  // never waits for the companion: a key press behind a page of keys that
  // appears is read at once.
  void handle(std::string_view message);

  // Sends every visible key its title from one fresh state document,
  // without waiting: the titles go out from the companion link's thread
  // once the state is in, and then done is told.
  void refreshThen(std::function<void()> done = {});
  // A refresh that joins those already asked for (see refreshQueue): it
  // runs now, or once the one under way has ended; done is told when the
  // refresh that served it has ended.
  void requestRefresh(std::function<void()> done = {});

  // Starts one press and returns at once: the press goes on, beside the
  // main loop and every other press, as the companion's answers come in.
  void keyDown(const streamDeckEvent& event);

  // Starts refreshing and sending heartbeats on their periods, on the
  // companion link's thread, for as long as the plugin lives: one tick's
  // work at a time, each run to its end before the next tick is taken, so
  // that a slow heartbeat holds back the refreshes behind it and ticks
  // never pile up. A tick's refresh joins those already asked for. When
  // the link cannot run timers, the error says why.
  // The ticker holds the plugin for good: the program never destroys it.
  status startTicker();

  // Messages that leave together, in order; a line for each that fails.
  void sendAll(std::vector<deckMessage> messages);
  void setTitle(std::string_view context, std::string_view title);
  void showAlert(std::string_view context);
  void showOK(std::string_view context);

  // The two reads of the registry: every entry as they are now, which
  // later changes leave as it is, or a copy of one entry.
  std::shared_ptr<const visibleKeys> snapshot() const;
  std::optional<visibleAction> lookup(std::string_view context) const;

  // For tests: waits until every key press and refresh without waiting,
  // and the refresh after each press, has ended.
  void waitForTasks();

  deckConnection& ws;
  companionLink& http;

 private:
  // The press on context is over: the OK mark, or one line on standard
  // error and the alert mark; then the refresh after it is set up.
  void answerPress(std::string_view context, const status& outcome);
  // Takes the tick due, if any, and runs its work; else waits for the next.
  void nextTick();
  // Runs the refreshes that refreshes_ lets run, one after another.
  void runQueuedRefresh();
  // The title message for the key, or nothing when it can never be sent:
  // then one line says so, the first time.
  std::optional<deckMessage> titleMessage(const std::string& context, const visibleAction& key,
                                          std::string_view title);
  // The titles of the keys from the state, or what can be shown without one.
  void sendTitles(const std::shared_ptr<const visibleKeys>& keys, const status& fetched,
                  const companionState& state);

  // Presses and refreshes waiting on the companion.
  struct inFlight {
    void begin();
    void end();
    // Waits until none is under way.
    void waitNone();
    platform::checkedMutex mu;
    std::condition_variable changed;
    std::size_t count VAREK_GUARDED_BY(mu) = 0;
  };

  // The registry changes seldom and is read on every refresh: a change
  // makes a new map, so that a read takes the map as it is, not a copy.
  void changeVisible(const std::function<void(visibleKeys&)>& change);
  mutable platform::checkedSharedMutex visibleMu;
  std::shared_ptr<const visibleKeys> visible VAREK_GUARDED_BY(visibleMu) =
      std::make_shared<const visibleKeys>();
  lineWriter logLine_;
  pluginTiming timing_;
  inFlight inFlight_;
  refreshQueue refreshes_;
  // Only the ticker's own work touches it, one tick at a time.
  std::optional<tickerPair> tickers_;
  // The thread that handles Stream Deck's events, one after another.
  [[no_unique_address]] platform::threadOwner mainLoop_;
};

}  // namespace varek
