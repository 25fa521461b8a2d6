#pragma once

// A mutex and its lock that clang's thread-safety analysis can follow, and
// the attribute that says which mutex guards a field. libstdc++'s
// std::mutex carries no such attributes, so through it the analysis would
// see no lock taken anywhere. Under g++ the attributes are nothing and
// these are std::mutex and its lock by other names; the thread-safety build
// (clang) turns a field touched without its mutex into an error.

#include <mutex>

#if defined(__clang__)
#define VAREK_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VAREK_THREAD_ATTRIBUTE(x)
#endif

// On a class: its objects are locks.
#define VAREK_CAPABILITY(name) VAREK_THREAD_ATTRIBUTE(capability(name))
// On a class: its objects hold a lock for their lifetime.
#define VAREK_SCOPED_CAPABILITY VAREK_THREAD_ATTRIBUTE(scoped_lockable)
// On a field: read or written only while the mutex is held.
#define VAREK_GUARDED_BY(mutex) VAREK_THREAD_ATTRIBUTE(guarded_by(mutex))
// On a function: it takes, or lets go of, these (this object when none).
#define VAREK_ACQUIRE(...) VAREK_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define VAREK_RELEASE(...) VAREK_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

namespace varek::platform {

// std::mutex, as the analysis sees it.
class VAREK_CAPABILITY("mutex") checkedMutex {
 public:
  void lock() VAREK_ACQUIRE() { mu_.lock(); }
  void unlock() VAREK_RELEASE() { mu_.unlock(); }

 private:
  std::mutex mu_;
};

// Holds the mutex, alone, for its lifetime: std::lock_guard.
class VAREK_SCOPED_CAPABILITY lockGuard {
 public:
  explicit lockGuard(checkedMutex& mu) VAREK_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~lockGuard() VAREK_RELEASE() { mu_.unlock(); }
  lockGuard(const lockGuard&) = delete;
  lockGuard& operator=(const lockGuard&) = delete;

 private:
  checkedMutex& mu_;
};

}  // namespace varek::platform
