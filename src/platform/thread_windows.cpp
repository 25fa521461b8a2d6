#include <process.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/thread.hpp"

namespace varek::platform {
namespace {

unsigned __stdcall runWork(void* work) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return 0;
}

}  // namespace

// _beginthreadex, not CreateThread, so that the C runtime sets the thread
// up; the size is the stack's reservation, not its first commitment, else
// Windows would reserve what the executable's header says for every thread.
result<joinableThread> joinableThread::start(std::size_t stackBytes, std::function<void()> work) {
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  const auto handle = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), runWork,
                                     owned.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0)
    return std::unexpected(
        error("cannot start a thread: Windows error " + std::to_string(GetLastError())));
  (void)owned.release();  // the thread owns it now
  joinableThread made;
  made.native_ = static_cast<std::uintptr_t>(handle);
  made.joinable_ = true;
  return made;
}

void joinableThread::join() {
  if (!std::exchange(joinable_, false)) return;
  const auto handle = reinterpret_cast<HANDLE>(native_);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

}  // namespace varek::platform
