#pragma once

// Refreshes asked for while one is under way are merged: at most one runs,
// and at most one more waits to run once it has ended, on a registry and a
// state read taken then. A page of keys that appears at once thus costs
// one or two state reads, not one per key, and each key still gets its
// title from a state read that began after it was registered.

#include <functional>
#include <utility>
#include <vector>

namespace varek {

class refreshQueue {
 public:
  // Told when the refresh that serves the ask has ended.
  using waiter = std::function<void()>;

  // Whether the caller is to run a refresh now, and then call ended(); if
  // not, the ask joins the refresh that runs next.
  bool ask(waiter w) {
    auto& joins = running_ ? next_ : current_;
    if (w) joins.push_back(std::move(w));
    if (running_) {
      nextAsked_ = true;
      return false;
    }
    running_ = true;
    return true;
  }

  struct afterRefresh {
    std::vector<waiter> tell;  // those whose ask that refresh served
    bool runNext = false;      // then the caller runs the next refresh, and calls ended() again
  };
  afterRefresh ended() {
    afterRefresh after{std::exchange(current_, {}), nextAsked_};
    current_ = std::exchange(next_, {});
    running_ = nextAsked_;
    nextAsked_ = false;
    return after;
  }

 private:
  bool running_ = false;
  bool nextAsked_ = false;
  std::vector<waiter> current_;
  std::vector<waiter> next_;
};

}  // namespace varek
