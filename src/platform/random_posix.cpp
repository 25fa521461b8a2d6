#include <sys/random.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/random.hpp"

namespace varek::platform {

status secureRandom(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // Small requests are never cut short once the pool is ready, but a signal
    // can interrupt a wait for it, and large ones may come back in parts.
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error("getrandom: " + std::system_category().message(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace varek::platform
