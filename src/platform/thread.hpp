#pragma once

#include <cstddef>
#include <functional>

#include "error/error.hpp"

namespace varek::platform {

// Runs work on a new thread that nobody joins, with a stack of stackBytes
// (address space reserved; memory is used only as deep as the thread goes).
// When the system refuses the thread, work is dropped unrun and the error
// tells why.
status startDetachedThread(std::size_t stackBytes, std::function<void()> work);

}  // namespace varek::platform
