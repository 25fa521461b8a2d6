#pragma once

// When a refresh that events ask for begins. A page of keys arrives as a
// burst of events, paced by the host however it likes: a refresh begun at
// the first of them would title a few keys, and the next, begun when it
// ends, a few more, each a redraw of every key in Stream Deck. So the
// refresh waits for the burst to pause for `quiet`, but never longer than
// `limit` after its first event, so that a key's first title still comes
// well within a human's notice. Pure: the caller brings the time and the
// timer.

#include <chrono>
#include <optional>

namespace varek {

class refreshBurst {
 public:
  using clock = std::chrono::steady_clock;

  refreshBurst(clock::duration quiet, clock::duration limit) : quiet_(quiet), limit_(limit) {}

  // An event asks for a refresh at now. True when the caller is to arm a
  // timer for `quiet` and call due() when it fires: none is armed yet.
  bool ask(clock::time_point now) {
    last_ = now;
    if (open_) return false;
    open_ = true;
    first_ = now;
    return true;
  }

  // The timer fired at now: nothing, when the refresh is to begin now and
  // the burst is over; else how long to arm the timer again.
  std::optional<clock::duration> due(clock::time_point now) {
    if (!open_) return std::nullopt;
    const auto at = std::min(last_ + quiet_, first_ + limit_);
    if (now < at) return at - now;
    open_ = false;
    return std::nullopt;
  }

 private:
  clock::duration quiet_;
  clock::duration limit_;
  // An event asked since the last refresh began; its timer is armed for
  // as long as this holds.
  bool open_ = false;
  clock::time_point first_;
  clock::time_point last_;
};

}  // namespace varek
