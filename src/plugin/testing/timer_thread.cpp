#include "plugin/testing/timer_thread.hpp"

#include <algorithm>

#include "platform/thread.hpp"

namespace varek {

using clock_ = std::chrono::steady_clock;

struct timerThread::timer {
  clock_::time_point due;
  std::function<void()> work;
};

namespace {

// For a heap with the earliest timer on top.
constexpr auto dueLater = [](const auto& a, const auto& b) { return a.due > b.due; };

}  // namespace

timerThread::timerThread(timerSettings settings) : settings_(std::move(settings)) {
  if (!settings_.startThread)
    settings_.startThread = [](std::function<void()> work) {
      return platform::joinableThread::start(platform::workStackBytes, std::move(work));
    };
  if (!settings_.whenThreadEnds) settings_.whenThreadEnds = [] {};
}

timerThread::~timerThread() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return pending_ == 0; });
  stopping_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !running_; });
}

status timerThread::after(std::chrono::milliseconds delay, std::function<void()> work) {
  std::lock_guard lock(mu_);
  ++pending_;
  timers_.push_back(timer{clock_::now() + delay, std::move(work)});
  std::push_heap(timers_.begin(), timers_.end(), dueLater);
  if (running_) {
    changed_.notify_all();
    return {};
  }
  // Started under the lock, which the thread takes first, so that the
  // handle is stored before the thread can end and another start. The
  // thread before it has ended its last touch of the lock: the wait for
  // it in the move is short.
  auto started = settings_.startThread([this] { serve(); });
  if (!started) {
    // No thread serves the timers: they are dropped.
    pending_ -= timers_.size();
    timers_.clear();
    changed_.notify_all();
    return std::move(started.error());
  }
  running_ = true;
  thread_ = std::move(*started);
  return {};
}

void timerThread::serve() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (timers_.empty()) {
      changed_.wait_for(lock, settings_.linger, [this] { return !timers_.empty() || stopping_; });
      if (timers_.empty()) break;
      continue;
    }
    if (const auto due = timers_.front().due; clock_::now() < due) {
      changed_.wait_until(lock, due);
      continue;
    }
    std::pop_heap(timers_.begin(), timers_.end(), dueLater);
    auto work = std::move(timers_.back().work);
    timers_.pop_back();
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
    // Spent only now, so that waitIdle never sees the moment between the
    // timer and what its work started.
    if (--pending_ == 0) changed_.notify_all();
  }
  // Keep nothing of what a burst made the list grow to.
  timers_.shrink_to_fit();
  lock.unlock();
  settings_.whenThreadEnds();
  lock.lock();
  // The last touch of this object: once it is down, the object may go.
  running_ = false;
  changed_.notify_all();
}

void timerThread::waitIdle() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return pending_ == 0; });
}

std::size_t timerThread::pending() const {
  std::lock_guard lock(mu_);
  return pending_;
}

bool timerThread::running() const {
  std::lock_guard lock(mu_);
  return running_;
}

}  // namespace varek
