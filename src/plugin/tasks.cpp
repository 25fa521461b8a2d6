#include "plugin/tasks.hpp"

#include <algorithm>

#include "platform/memory.hpp"
#include "platform/thread.hpp"

namespace varek {

using clock_ = std::chrono::steady_clock;

// A thread waiting for its next task; it lives on that thread's stack.
struct taskRunner::idleWorker {
  std::condition_variable wake;
  std::function<void()> work;  // set by the one who hands it a task
};

struct taskRunner::timer {
  clock_::time_point due;
  std::function<void()> work;
};

namespace {

// For a heap with the earliest timer on top.
constexpr auto dueLater = [](const auto& a, const auto& b) { return a.due > b.due; };

}  // namespace

taskRunner::taskRunner(taskSettings settings) : settings_(std::move(settings)) {
  if (!settings_.startThread)
    settings_.startThread = [](std::function<void()> work) {
      return platform::startDetachedThread(taskSettings::stackBytes, std::move(work));
    };
  if (!settings_.whenThreadEndsIdle) settings_.whenThreadEndsIdle = platform::releaseFreeMemory;
}

taskRunner::~taskRunner() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return pending_ == 0; });
  stopping_ = true;
  for (idleWorker* worker : idle_) worker->wake.notify_one();
  timersChanged_.notify_all();
  changed_.wait(lock, [this] { return threads_ == 0; });
}

status taskRunner::start(std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    ++pending_;
    if (!idle_.empty()) {
      idleWorker* worker = idle_.back();
      idle_.pop_back();
      worker->work = std::move(work);
      worker->wake.notify_one();
      return {};
    }
    ++threads_;
  }
  auto failed =
      settings_.startThread([this, work = std::move(work)]() mutable { serve(std::move(work)); });
  if (failed) {
    std::lock_guard lock(mu_);
    --threads_;
    if (--pending_ == 0) changed_.notify_all();
  }
  return failed;
}

void taskRunner::serve(std::function<void()> work) {
  idleWorker self;
  std::unique_lock lock(mu_, std::defer_lock);
  for (;;) {
    work();
    // What the task holds goes now, not when the next task comes.
    work = nullptr;
    lock.lock();
    if (--pending_ == 0) changed_.notify_all();
    if (!stopping_) {
      // Last in, first out: the threads idle the longest are left to end.
      idle_.push_back(&self);
      self.wake.wait_for(lock, settings_.linger, [&] { return self.work || stopping_; });
    }
    if (!self.work) break;
    work = std::move(self.work);
    self.work = nullptr;
    lock.unlock();
  }
  std::erase(idle_, &self);
  endThread(lock);
}

status taskRunner::after(std::chrono::milliseconds delay, std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    ++pending_;
    timers_.push_back(timer{clock_::now() + delay, std::move(work)});
    std::push_heap(timers_.begin(), timers_.end(), dueLater);
    if (timerThread_) {
      timersChanged_.notify_one();
      return {};
    }
    timerThread_ = true;
    ++threads_;
  }
  auto failed = settings_.startThread([this] { runTimers(); });
  if (failed) {
    // Timers set meanwhile by others counted on this thread: all are dropped.
    std::lock_guard lock(mu_);
    timerThread_ = false;
    --threads_;
    pending_ -= timers_.size();
    timers_.clear();
    if (pending_ == 0) changed_.notify_all();
  }
  return failed;
}

void taskRunner::runTimers() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (timers_.empty()) {
      timersChanged_.wait_for(lock, settings_.linger,
                              [this] { return !timers_.empty() || stopping_; });
      if (timers_.empty()) break;
      continue;
    }
    if (const auto due = timers_.front().due; clock_::now() < due) {
      timersChanged_.wait_until(lock, due);
      continue;
    }
    std::pop_heap(timers_.begin(), timers_.end(), dueLater);
    auto work = std::move(timers_.back().work);
    timers_.pop_back();
    lock.unlock();
    // A task that cannot start now is skipped: the timer is spent.
    (void)start(std::move(work));
    lock.lock();
    // The timer's own count goes only now, so that waitIdle never sees
    // the moment between the timer and its task.
    if (--pending_ == 0) changed_.notify_all();
  }
  timerThread_ = false;
  endThread(lock);
}

void taskRunner::endThread(std::unique_lock<std::mutex>& lock) {
  if (threads_ == 1 && pending_ == 0) {
    // Both lists are empty now, but keep what the burst made them grow to.
    idle_.shrink_to_fit();
    timers_.shrink_to_fit();
  }
  if (pending_ == 0) {
    lock.unlock();
    settings_.whenThreadEndsIdle();
    lock.lock();
  }
  // The last touch of this runner: once the count is down, it may go.
  if (--threads_ == 0) {
    endedSinceRelease_ = true;
    settled_ = false;
    changed_.notify_all();
  }
}

void taskRunner::releaseAfterThreadsEnded() {
  {
    std::lock_guard lock(mu_);
    if (!endedSinceRelease_ || threads_ != 0) return;
    // The first beat after the last thread ended lets those still on their
    // way out finish; threads of a burst all end at about the same moment.
    if (!settled_) {
      settled_ = true;
      return;
    }
    endedSinceRelease_ = settled_ = false;
  }
  settings_.whenThreadEndsIdle();
}

void taskRunner::waitIdle() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return pending_ == 0; });
}

std::size_t taskRunner::pending() const {
  std::lock_guard lock(mu_);
  return pending_;
}

std::size_t taskRunner::threads() const {
  std::lock_guard lock(mu_);
  return threads_;
}

}  // namespace varek
