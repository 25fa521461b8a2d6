#pragma once

#include <cstddef>
#include <functional>

#include "error/error.hpp"

namespace varek::platform {

// The stack of a thread that does the plugin's work: reading the deepest
// state document allowed (nested json::maxDepth levels) takes 0.8 MiB of it
// in the optimised Linux build, 1.1 MiB in the Windows build and 2.5 MiB
// unoptimised (bench/press_stack); sanitizers take more still.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
inline constexpr std::size_t workStackBytes = 2 << 20;
#else
inline constexpr std::size_t workStackBytes = 16 << 20;
#endif

// Runs work on a new thread that nobody joins, with a stack of stackBytes
// (address space reserved; memory is used only as deep as the thread goes).
// When the system refuses the thread, work is dropped unrun and the error
// tells why.
status startDetachedThread(std::size_t stackBytes, std::function<void()> work);

}  // namespace varek::platform
