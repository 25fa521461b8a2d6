#pragma once

// The running plugin's one central record, and everything it does with
// Stream Deck's events: the registry of visible keys, the titles, the key
// presses and the periodic work.

#include <chrono>
#include <functional>
#include <map>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

#include "plugin/event.hpp"
#include "plugin/links.hpp"
#include "plugin/tasks.hpp"

namespace varek {

// One visible key: what it is and how it is set up.
struct visibleAction {
  std::string Action;
  sharedSettings Settings;
};

using visibleKeys = std::map<std::string, visibleAction, std::less<>>;

// The setTitle message that gives the key in context its title.
boost::json::object titleMessage(std::string_view context, std::string_view title);

struct pluginTiming {
  std::chrono::milliseconds refreshPeriod{1200};
  std::chrono::milliseconds heartbeatPeriod{2000};
  std::chrono::milliseconds refreshAfterPress{120};
};

// Writes one line on standard error.
using lineWriter = std::function<void(std::string_view)>;

class plugin {
 public:
  plugin(deckConnection& ws, companionLink& http, lineWriter logLine, pluginTiming timing = {},
         taskSettings tasks = {});

  // Acts on one message from Stream Deck. Runs on the main loop only.
  void handle(std::string_view message);

  // Sends every visible key its title from one fresh state document.
  void refresh();

  // Handles one press; runs on a task of its own. A press that cannot get
  // a task is answered with the alert mark at once.
  void keyDown(const streamDeckEvent& event);

  // Refreshes and sends heartbeats on their periods; never returns.
  [[noreturn]] void tickerLoop();

  void send(const boost::json::object& message);
  // Messages that leave together, in order; a line for each that fails.
  void sendAll(std::span<const boost::json::object> messages);
  void setTitle(std::string_view context, std::string_view title);
  void showAlert(std::string_view context);
  void showOK(std::string_view context);

  // The two reads of the registry: a copy of every entry, or one entry.
  visibleKeys snapshot() const;
  std::optional<visibleAction> lookup(std::string_view context) const;

  // For tests: waits until every key press and delayed refresh has ended.
  void waitForTasks() { tasks_.waitIdle(); }

  deckConnection& ws;
  companionLink& http;

 private:
  // The press on context failed: one line on standard error, the alert mark.
  void failAction(std::string_view context, const error& why);

  visibleKeys visible;
  mutable std::shared_mutex visibleMu;
  lineWriter logLine_;
  pluginTiming timing_;
  // Last member: destroyed first, so tasks still running finish while the
  // rest of the record is intact.
  taskRunner tasks_;
};

}  // namespace varek
