#include "text/text.hpp"
#include "text/unicode_lookup.hpp"
#include "text/utf8.hpp"

namespace varek::text {

char32_t simpleFold(char32_t c) {
  return ucd::mapThroughRuns(ucd::simpleFoldRuns(), c);
}

namespace {

constexpr unsigned char asciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

}  // namespace

bool equalFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    // Two ASCII bytes fold exactly as ASCII letters do; anything else may meet
    // a non-ASCII partner (K and the Kelvin sign) and takes the full path.
    const auto ca = static_cast<unsigned char>(a.front());
    const auto cb = static_cast<unsigned char>(b.front());
    if (ca < 0x80 && cb < 0x80) {
      if (asciiLower(ca) != asciiLower(cb)) return false;
      a.remove_prefix(1);
      b.remove_prefix(1);
      continue;
    }
    const decoded x = decodeFront(a);
    const decoded y = decodeFront(b);
    if (x.valid != y.valid) return false;
    // An invalid unit's codePoint is its raw byte, so both cases compare the
    // same field; only valid code points are folded.
    if (x.valid ? simpleFold(x.codePoint) != simpleFold(y.codePoint) : x.codePoint != y.codePoint) {
      return false;
    }
    a.remove_prefix(x.size);
    b.remove_prefix(y.size);
  }
  return a.empty() && b.empty();
}

}  // namespace varek::text
