/*
 * Fills the buffer through BCryptGenRandom, in parts when it is larger than one call can take; an
 * empty buffer succeeds without a call.
 */
#include <windows.h>
// windows.h must come first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/random.hpp"

namespace varek::platform {

status secureRandom(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // The call counts in 32 bits, so the smaller value is taken before the cast: 5 GiB go as
    // 4294967295 bytes, then 1073741825.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, ULONG_MAX));
    const NTSTATUS s = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + filled),
                                         chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(s)) {
      char text[64];
      std::snprintf(text, sizeof text, "BCryptGenRandom failed: status 0x%08lX",
                    static_cast<unsigned long>(s));
      return error(text);
    }
    filled += chunk;
  }
  return {};
}

}  // namespace varek::platform
