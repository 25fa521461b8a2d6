#pragma once

// Watches what the plugin sends to the Stream Deck peer, on a thread of its
// own that wakes as each message arrives and stamps it with its arrival
// time: the marks that answer presses, the titles, and how the titles go
// offline when the companion leaves and come back when it returns.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "endurance_keys.hpp"
#include "endurance_records.hpp"
#include "ws_peer.hpp"

namespace varek::bench {

class deckObserver {
 public:
  // The title a key ought to show for the companion's state now.
  using expectedTitle = std::function<std::string(const deckKey&)>;

  // How long after the companion's return the titles are watched; a key
  // still without its title then is reported as not back.
  static constexpr std::chrono::seconds returnWatch{10};
  // An offline title this soon after the return still comes from a fetch
  // that failed before it.
  static constexpr std::chrono::milliseconds offlineGrace{1500};

  deckObserver(const peers::wsPeer& deck, std::vector<deckKey> keys, expectedTitle expected);
  ~deckObserver();
  deckObserver(const deckObserver&) = delete;
  deckObserver& operator=(const deckObserver&) = delete;

  bool waitEveryKeyTitled(std::chrono::milliseconds limit) const;

  // Called just before the keyDown is sent, so that the mark cannot come first.
  void pressing(const deckKey& key, int minute, phase when, benchClock::time_point sent);
  void companionLeft(benchClock::time_point at);
  void companionBack(benchClock::time_point at);

  std::vector<pressRecord> presses() const;
  std::size_t pressesWithoutMark() const;
  std::vector<absenceRecord> absences() const;
  std::size_t titles() const;
  std::size_t offlineTitlesWhileUp() const;
  std::size_t marksWithoutPress() const;

 private:
  void watch();
  void take(const std::string& message, benchClock::time_point at);
  void title(const std::string& context, const std::string& text, benchClock::time_point at);
  void mark(const std::string& context, bool ok, benchClock::time_point at);
  void endReturnWatch(absenceRecord& a);

  const peers::wsPeer& deck_;
  const std::vector<deckKey> keys_;
  const expectedTitle expected_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mu_;
  mutable std::condition_variable titled_;
  std::map<std::string, std::string> shown_;  // context: last title
  std::size_t titles_ = 0;
  std::vector<pressRecord> presses_;
  std::map<std::string, std::deque<std::size_t>> awaitingMark_;  // context: presses, oldest first
  std::size_t marksWithoutPress_ = 0;
  std::vector<absenceRecord> absences_;
  std::map<std::string, benchClock::time_point> offlineSince_;  // connection keys, this absence
  std::map<std::string, benchClock::time_point> backSince_;     // keys, this return
  std::size_t offlineWhileUp_ = 0;

  std::thread thread_;
};

}  // namespace varek::bench
