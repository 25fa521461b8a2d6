// Touches a field guarded by a mutex, and one guarded by a thread owner,
// without taking either: the thread-safety build must refuse this file, and
// take it once VAREK_PROBE_HELD takes them. A build that takes both proves
// nothing about the program's code.

#include "platform/guarded.hpp"
#include "platform/thread_owner.hpp"

namespace {

struct probe {
  int counted() {
#ifdef VAREK_PROBE_HELD
    varek::platform::lockGuard lock(mu);
    io.check();
#endif
    return ++count + ++onIoThread;
  }
  varek::platform::checkedMutex mu;
  varek::platform::threadOwner io;
  int count VAREK_GUARDED_BY(mu) = 0;
  int onIoThread VAREK_GUARDED_BY(io) = 0;
};

}  // namespace

int probeCount() {
  static probe p;
  return p.counted();
}
