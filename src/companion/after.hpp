#pragma once

// Work to run later on the companion's I/O thread, beside the calls: the
// refresh after a press, the ticker's next tick. Callable from any thread.

#include <chrono>
#include <functional>

#include "companion/connection_pool.hpp"
#include "error/error.hpp"

namespace varek::companion {

// Runs work once after delay on the pool's I/O thread: work must be quick
// and must not wait. When the thread cannot start, the error says why and
// work is dropped; so is work still waiting when the pool stops.
status after(connectionPool& pool, std::chrono::milliseconds delay, std::function<void()> work);

}  // namespace varek::companion
