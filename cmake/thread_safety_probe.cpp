// Touches a field guarded by a mutex without taking it: the thread-safety
// build must refuse this file, and take it once VAREK_PROBE_HELD takes the
// mutex. A build that takes both proves nothing about the program's code.

#include "platform/guarded.hpp"

namespace {

struct probe {
  int counted() {
#ifdef VAREK_PROBE_HELD
    varek::platform::lockGuard lock(mu);
#endif
    return ++count;
  }
  varek::platform::checkedMutex mu;
  int count VAREK_GUARDED_BY(mu) = 0;
};

}  // namespace

int probeCount() {
  static probe p;
  return p.counted();
}
