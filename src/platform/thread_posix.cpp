#include <pthread.h>

#include <memory>
#include <system_error>

#include "platform/thread.hpp"

namespace varek::platform {
namespace {

void* runWork(void* work) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return nullptr;
}

error threadError(int code) {
  return error("cannot start a thread: " + std::generic_category().message(code));
}

}  // namespace

status startDetachedThread(std::size_t stackBytes, std::function<void()> work) {
  pthread_attr_t attributes;
  if (const int rc = pthread_attr_init(&attributes)) return threadError(rc);
  int rc = pthread_attr_setstacksize(&attributes, stackBytes);
  if (rc == 0) rc = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attributes, runWork, owned.get());
  pthread_attr_destroy(&attributes);
  if (rc != 0) return threadError(rc);
  (void)owned.release();  // the thread owns it now
  return {};
}

}  // namespace varek::platform
