#include <windows.h>
// windows.h must come first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/sha1.hpp"

namespace varek::platform {
namespace {

std::unexpected<error> cngFailure(const char* step, NTSTATUS s) {
  char text[96];
  std::snprintf(text, sizeof text, "SHA-1: %s failed: status 0x%08lX", step,
                static_cast<unsigned long>(s));
  return fail(text);
}

// Each handle is released on every way out of sha1().
struct algorithmHandle {
  BCRYPT_ALG_HANDLE h = nullptr;
  ~algorithmHandle() {
    if (h) ::BCryptCloseAlgorithmProvider(h, 0);
  }
};
struct hashHandle {
  BCRYPT_HASH_HANDLE h = nullptr;
  ~hashHandle() {
    if (h) ::BCryptDestroyHash(h);
  }
};

}  // namespace

result<sha1Digest> sha1(std::string_view data) {
  algorithmHandle algorithm;
  NTSTATUS s = ::BCryptOpenAlgorithmProvider(&algorithm.h, BCRYPT_SHA1_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(s)) return cngFailure("BCryptOpenAlgorithmProvider", s);
  // With no object buffer given, CNG allocates and frees the hash object itself.
  hashHandle hash;
  s = ::BCryptCreateHash(algorithm.h, &hash.h, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(s)) return cngFailure("BCryptCreateHash", s);
  auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
  std::size_t left = data.size();
  while (left > 0) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(left, ULONG_MAX));
    s = ::BCryptHashData(hash.h, bytes, chunk, 0);
    if (!BCRYPT_SUCCESS(s)) return cngFailure("BCryptHashData", s);
    bytes += chunk;
    left -= chunk;
  }
  sha1Digest digest{};
  s = ::BCryptFinishHash(hash.h, reinterpret_cast<PUCHAR>(digest.data()),
                         static_cast<ULONG>(digest.size()), 0);
  if (!BCRYPT_SUCCESS(s)) return cngFailure("BCryptFinishHash", s);
  return digest;
}

}  // namespace varek::platform
