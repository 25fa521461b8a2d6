#pragma once

// Mutexes and locks that clang's thread-safety analysis can follow, and the
// attributes that say which mutex guards a field or must be held to call a
// function. libstdc++'s std::mutex carries no such attributes, so through
// it the analysis would see no lock taken anywhere. Under g++ the
// attributes are nothing and these are std::mutex and its locks by other
// names; the thread-safety build (clang) turns a field touched without its
// mutex into an error.

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define VAREK_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VAREK_THREAD_ATTRIBUTE(x)
#endif

// On a class: its objects are locks, or something held as one (a thread).
#define VAREK_CAPABILITY(name) VAREK_THREAD_ATTRIBUTE(capability(name))
// On a class: its objects hold a lock for their lifetime.
#define VAREK_SCOPED_CAPABILITY VAREK_THREAD_ATTRIBUTE(scoped_lockable)
// On a field: read or written only while the mutex is held.
#define VAREK_GUARDED_BY(mutex) VAREK_THREAD_ATTRIBUTE(guarded_by(mutex))
// On a pointer field: what it points to is used only while the mutex is held.
#define VAREK_PT_GUARDED_BY(mutex) VAREK_THREAD_ATTRIBUTE(pt_guarded_by(mutex))
// On a function: called only with these held.
#define VAREK_REQUIRES(...) VAREK_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define VAREK_REQUIRES_SHARED(...) VAREK_THREAD_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
// On a function: called only with these not held, as it takes them itself.
#define VAREK_EXCLUDES(...) VAREK_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// On a function: it takes, or lets go of, these (this object when none).
#define VAREK_ACQUIRE(...) VAREK_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define VAREK_ACQUIRE_SHARED(...) VAREK_THREAD_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define VAREK_RELEASE(...) VAREK_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define VAREK_RELEASE_SHARED(...) VAREK_THREAD_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
// On a function: when it returns the value given, it has taken these.
#define VAREK_TRY_ACQUIRE(...) VAREK_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// On a function: it checks at run time that these are held, and from its
// call on the analysis takes them as held.
#define VAREK_ASSERT_CAPABILITY(x) VAREK_THREAD_ATTRIBUTE(assert_capability(x))

namespace varek::platform {

class uniqueLock;

// std::mutex, as the analysis sees it.
class VAREK_CAPABILITY("mutex") checkedMutex {
 public:
  void lock() VAREK_ACQUIRE() { mu_.lock(); }
  void unlock() VAREK_RELEASE() { mu_.unlock(); }
  bool try_lock() VAREK_TRY_ACQUIRE(true) { return mu_.try_lock(); }

 private:
  friend class uniqueLock;
  std::mutex mu_;
};

// std::shared_mutex, as the analysis sees it.
class VAREK_CAPABILITY("shared mutex") checkedSharedMutex {
 public:
  void lock() VAREK_ACQUIRE() { mu_.lock(); }
  void unlock() VAREK_RELEASE() { mu_.unlock(); }
  void lock_shared() VAREK_ACQUIRE_SHARED() { mu_.lock_shared(); }
  void unlock_shared() VAREK_RELEASE_SHARED() { mu_.unlock_shared(); }

 private:
  std::shared_mutex mu_;
};

// Holds the mutex, alone, for its lifetime: std::lock_guard.
template <class Mutex>
class VAREK_SCOPED_CAPABILITY lockGuard {
 public:
  explicit lockGuard(Mutex& mu) VAREK_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  // Takes over a mutex the caller has already locked.
  lockGuard(Mutex& mu, std::adopt_lock_t) VAREK_REQUIRES(mu) : mu_(mu) {}
  ~lockGuard() VAREK_RELEASE() { mu_.unlock(); }
  lockGuard(const lockGuard&) = delete;
  lockGuard& operator=(const lockGuard&) = delete;

 private:
  Mutex& mu_;
};

// Holds the mutex shared with other readers for its lifetime: std::shared_lock.
class VAREK_SCOPED_CAPABILITY sharedLockGuard {
 public:
  explicit sharedLockGuard(checkedSharedMutex& mu) VAREK_ACQUIRE_SHARED(mu) : mu_(mu) {
    mu_.lock_shared();
  }
  ~sharedLockGuard() VAREK_RELEASE() { mu_.unlock_shared(); }
  sharedLockGuard(const sharedLockGuard&) = delete;
  sharedLockGuard& operator=(const sharedLockGuard&) = delete;

 private:
  checkedSharedMutex& mu_;
};

// A lock that can be let go of and taken again within its scope, and that
// a std::condition_variable can wait on: std::unique_lock.
class VAREK_SCOPED_CAPABILITY uniqueLock {
 public:
  explicit uniqueLock(checkedMutex& mu) VAREK_ACQUIRE(mu) : lock_(mu.mu_) {}
  // Lets go of the mutex if it is still held.
  ~uniqueLock() VAREK_RELEASE() {}
  uniqueLock(const uniqueLock&) = delete;
  uniqueLock& operator=(const uniqueLock&) = delete;

  void lock() VAREK_ACQUIRE() { lock_.lock(); }
  void unlock() VAREK_RELEASE() { lock_.unlock(); }

  // Waits for a notification (or a spurious wake-up) with the mutex let go
  // of, and holds it again on return; callers test their condition in a
  // loop around it. The analysis takes the mutex as held throughout, which
  // is how the caller's code before and after the wait sees it; it cannot
  // see into a predicate's lambda, hence no overload that takes one.
  void wait(std::condition_variable& cv) { cv.wait(lock_); }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace varek::platform
