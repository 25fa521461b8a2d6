#pragma once

// Tasks that run beside the main loop: one per key press, one per delayed
// refresh. Each runs on a thread of its own, so no press ever waits for
// another. Nothing is kept per finished task, so a plugin that runs for days
// does not grow.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace varek {

class taskRunner {
 public:
  taskRunner() = default;
  taskRunner(const taskRunner&) = delete;
  taskRunner& operator=(const taskRunner&) = delete;
  // Waits for the tasks still running; the program itself never gets here,
  // it ends without waiting.
  ~taskRunner();

  void start(std::function<void()> work);
  // Runs work once, on a task of its own, after delay.
  void after(std::chrono::milliseconds delay, std::function<void()> work);

  // Blocks until no task is running (for tests and orderly shutdown).
  void waitIdle();

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace varek
