/*
 * Starts a thread with a given stack size through pthreads and waits for its end. start() passes
 * the work to the new thread as a raw pointer, and runWork frees it before the thread returns.
 * join() clears joinable_ first, so a second call does nothing.
 */
#include <pthread.h>

#include <memory>
#include <system_error>

#include "platform/thread.hpp"

namespace varek::platform {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

void* runWork(void* work) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return nullptr;
}

error threadError(int code) {
  return error("cannot start a thread: " + std::generic_category().message(code));
}

}  // namespace

result<joinableThread> joinableThread::start(std::size_t stackBytes, std::function<void()> work) {
  pthread_attr_t attributes;
  if (const int rc = pthread_attr_init(&attributes)) return std::unexpected(threadError(rc));
  int rc = pthread_attr_setstacksize(&attributes, stackBytes);
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread;
  // Until this succeeds, owned still holds the work, so each failing return frees it. After it,
  // the thread frees the work, hence the release below.
  if (rc == 0) rc = pthread_create(&thread, &attributes, runWork, owned.get());
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(threadError(rc));
  (void)owned.release();  // the thread owns it now
  joinableThread made;
  made.native_ = static_cast<std::uintptr_t>(thread);
  made.joinable_ = true;
  return made;
}

void joinableThread::join() {
  if (!std::exchange(joinable_, false)) return;
  pthread_join(static_cast<pthread_t>(native_), nullptr);
}

}  // namespace varek::platform
