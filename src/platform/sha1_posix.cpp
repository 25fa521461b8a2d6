/*
 * Computes SHA-1 through OpenSSL's EVP interface: a context is created, initialised, fed the whole
 * input at once and finalised, in that order. A step that fails ends the call with an error naming
 * it.
 */
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "platform/sha1.hpp"

namespace varek::platform {
namespace {

// Reports the oldest queued OpenSSL error, then empties the queue, which is kept per thread, so
// that a later failure does not pick up a stale reason.
std::unexpected<error> opensslFailure(const char* step) {
  std::string text = std::string("SHA-1: ") + step + " failed";
  if (const unsigned long code = ::ERR_get_error()) {
    char reason[256];
    ::ERR_error_string_n(code, reason, sizeof reason);
    text += ": ";
    text += reason;
  }
  ::ERR_clear_error();
  return fail(text);
}

// Lets unique_ptr free the context on each return path of sha1().
struct contextFree {
  void operator()(EVP_MD_CTX* c) const { ::EVP_MD_CTX_free(c); }
};

}  // namespace

result<sha1Digest> sha1(std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, contextFree> context(::EVP_MD_CTX_new());
  if (!context) return opensslFailure("EVP_MD_CTX_new");
  if (::EVP_DigestInit_ex(context.get(), ::EVP_sha1(), nullptr) != 1)
    return opensslFailure("EVP_DigestInit_ex");
  if (::EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1)
    return opensslFailure("EVP_DigestUpdate");
  sha1Digest digest{};
  unsigned int length = 0;
  if (::EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()),
                           &length) != 1)
    return opensslFailure("EVP_DigestFinal_ex");
  if (length != digest.size()) return fail("SHA-1: digest of unexpected length");
  return digest;
}

}  // namespace varek::platform
