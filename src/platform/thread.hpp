#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "error/error.hpp"

namespace varek::platform {

// A thread with a stack of a chosen size, waited for when its owner lets
// it go. Waiting for the thread itself, not for a flag it sets, matters at
// the program's end: a thread still on its way out (freeing what its work
// held, the C runtime's own clean-up) when the process ends may be cut off
// holding the heap's lock, and Windows then hangs in ExitProcess.
class joinableThread {
 public:
  joinableThread() = default;
  // Runs work on a new thread whose stack reserves stackBytes of address
  // space (memory is used only as deep as the thread goes); or says why
  // the system refused it, work then dropped unrun.
  static result<joinableThread> start(std::size_t stackBytes, std::function<void()> work);

  joinableThread(joinableThread&& other) noexcept
      : native_(other.native_), joinable_(std::exchange(other.joinable_, false)) {}
  // Waits for the thread held until now.
  joinableThread& operator=(joinableThread&& other) noexcept {
    if (this != &other) {
      join();
      native_ = other.native_;
      joinable_ = std::exchange(other.joinable_, false);
    }
    return *this;
  }
  joinableThread(const joinableThread&) = delete;
  joinableThread& operator=(const joinableThread&) = delete;
  // Waits for the thread, as join(). Never let go on the thread itself.
  ~joinableThread() { join(); }

  // Waits until the thread has ended; nothing when there is none.
  void join();
  bool joinable() const { return joinable_; }

 private:
  std::uintptr_t native_ = 0;  // the pthread_t, or the thread's HANDLE
  bool joinable_ = false;
};

}  // namespace varek::platform
