#pragma once

// A thread contract ("on the I/O thread only") checked in debug builds: an
// owner records the thread that claims it, and check() stops the program
// when it is called on any other. In release builds an owner is empty and
// its calls are nothing; a field declared [[no_unique_address]] then takes
// no room either.
//
// For clang's thread-safety analysis an owner is held as a mutex is: a
// field VAREK_GUARDED_BY(owner) may be touched only in a function that has
// called owner.check() first (or that VAREK_REQUIRES(owner)), so the check
// cannot be left out of a function that needs it.

#include <source_location>
#include <type_traits>

#ifndef NDEBUG
#include <atomic>
#include <thread>
#endif

#include "platform/guarded.hpp"

namespace varek::platform {

// Stops the program after one line on standard error that names the
// function at `at` as called off its thread.
[[noreturn]] void threadContractBroken(std::source_location at);

class VAREK_CAPABILITY("thread") threadOwner {
 public:
  // The calling thread becomes the owner, in place of any earlier one: for
  // the thread itself to call first thing, before anything can ask.
  void claim() {
#ifndef NDEBUG
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
  }

  // Goes on only on the owner; with no owner yet, the calling thread
  // becomes it.
  void check(std::source_location at = std::source_location::current()) const
      VAREK_ASSERT_CAPABILITY(this) {
#ifndef NDEBUG
    const auto self = std::this_thread::get_id();
    auto owner = std::thread::id{};
    if (!owner_.compare_exchange_strong(owner, self, std::memory_order_relaxed) && owner != self)
      threadContractBroken(at);
#else
    (void)at;
#endif
  }

 private:
#ifndef NDEBUG
  mutable std::atomic<std::thread::id> owner_{};
#endif
};

#ifdef NDEBUG
static_assert(std::is_empty_v<threadOwner>, "a release build pays nothing for an owner");
#endif

}  // namespace varek::platform
