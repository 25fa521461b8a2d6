#pragma once

// Work that runs once after a delay, for the fakes of the companion link
// that the tests wire to the plugin, as the real link's I/O thread runs it:
// one thread serves every timer, in order of due time; it starts with the
// first timer and ends after a short linger with none pending.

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
using threadStarter = std::function<result<platform::joinableThread>(std::function<void()> work)>;

struct timerSettings {
  threadStarter startThread{};  // a thread of the platform's when empty
  std::chrono::milliseconds linger{1000};
  // Runs as the thread ends; nothing when empty.
  std::function<void()> whenThreadEnds{};
};

class timerThread {
 public:
  explicit timerThread(timerSettings settings = {});
  timerThread(const timerThread&) = delete;
  timerThread& operator=(const timerThread&) = delete;
  // Waits for the timers still pending and for the thread to end; the
  // program itself never gets here, it ends without waiting.
  ~timerThread();

  // Runs work once after delay, on the timers' thread: work must be quick,
  // for the timers due meanwhile wait behind it. When the thread cannot
  // start, the timer is dropped (with those set meanwhile) and the error
  // tells why.
  status after(std::chrono::milliseconds delay, std::function<void()> work);

  // Blocks until no timer is pending (for tests).
  void waitIdle();

  // For tests: timers pending, and whether the thread is alive.
  std::size_t pending() const;
  bool running() const;

 private:
  struct timer;
  void serve();

  timerSettings settings_;
  mutable std::mutex mu_;
  std::condition_variable changed_;  // timers set, spent, or the end
  std::vector<timer> timers_;        // a heap, the earliest due on top
  std::size_t pending_ = 0;          // set and not yet spent
  bool running_ = false;
  bool stopping_ = false;
  platform::joinableThread thread_;  // the last started, ended or not
};

}  // namespace varek
