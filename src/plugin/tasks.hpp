#pragma once

// Tasks that run beside the main loop: one per key press, one per delayed
// refresh. A task never waits for another: it runs on an idle thread when
// one is free and on a new thread at once when none is. Threads left idle
// end after a short linger, and when the last one has ended the allocator
// gives its free memory back, so that a burst of presses leaves nothing
// behind in a plugin that runs for days.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "error/error.hpp"
#include "platform/thread.hpp"

namespace varek {

// Starts a thread that runs the work given, or says why it cannot.
using threadStarter = std::function<status(std::function<void()> work)>;

struct taskSettings {
  static constexpr std::size_t stackBytes = platform::workStackBytes;

  threadStarter startThread{};  // threads with stackBytes of stack when empty
  std::chrono::milliseconds linger{1000};
  // Runs each time a thread ends while no task is pending: what a wave of
  // tasks left in the allocator goes back to the system then, not only
  // once every thread has ended. The allocator's own when empty.
  std::function<void()> whenThreadEndsIdle{};
};

class taskRunner {
 public:
  explicit taskRunner(taskSettings settings = {});
  taskRunner(const taskRunner&) = delete;
  taskRunner& operator=(const taskRunner&) = delete;
  // Waits for the tasks still running and the threads still lingering; the
  // program itself never gets here, it ends without waiting.
  ~taskRunner();

  // Runs work on a task of its own; when no thread can be had for it, work
  // is dropped and the error tells why.
  status start(std::function<void()> work);
  // Runs work once, on a task of its own, after delay. A timer that cannot
  // start, or whose task cannot start when it falls due, is dropped.
  status after(std::chrono::milliseconds delay, std::function<void()> work);

  // Gives the allocator's free memory back once more when threads of this
  // runner have ended and none has been alive since the previous call. A
  // thread still hands the allocator its last blocks (its cache of small
  // ones) after its own last act here, so the give-back as it ends misses
  // them; a caller on a steady beat, the ticker, catches them a beat later.
  void releaseAfterThreadsEnded();

  // Blocks until no task is running and no timer is pending (for tests).
  void waitIdle();

  // For tests: tasks running or waiting for their timer, and threads alive.
  std::size_t pending() const;
  std::size_t threads() const;

 private:
  struct idleWorker;
  struct timer;
  void serve(std::function<void()> work);
  void runTimers();
  // The last act of a thread of ours, with mu_ held.
  void endThread(std::unique_lock<std::mutex>& lock);

  taskSettings settings_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<idleWorker*> idle_;  // the most recently idle last
  std::vector<timer> timers_;      // a heap, the earliest due on top
  std::condition_variable timersChanged_;
  bool timerThread_ = false;
  bool stopping_ = false;
  bool endedSinceRelease_ = false;  // threads ended since the last give-back
  bool settled_ = false;            // and none has been alive since a beat
  std::size_t pending_ = 0;
  std::size_t threads_ = 0;
};

}  // namespace varek
