#include "plugin/tasks.hpp"

#include <thread>

namespace varek {

taskRunner::~taskRunner() {
  waitIdle();
}

void taskRunner::start(std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  std::thread([this, work = std::move(work)] {
    work();
    std::lock_guard lock(mu_);
    if (--running_ == 0) idle_.notify_all();
  }).detach();
}

void taskRunner::after(std::chrono::milliseconds delay, std::function<void()> work) {
  start([delay, work = std::move(work)] {
    std::this_thread::sleep_for(delay);
    work();
  });
}

void taskRunner::waitIdle() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace varek
