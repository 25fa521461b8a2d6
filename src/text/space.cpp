/*
 * Trims by decoding from the front, then from the back, so a cut never splits a character; the
 * result is a view into the caller's text.
 */
#include "text/text.hpp"
#include "text/unicode_lookup.hpp"
#include "text/utf8.hpp"

namespace varek::text {

namespace {

// Without the valid check, a lone byte A0 would pass for U+00A0.
bool isWhiteSpaceUnit(const decoded& unit) {
  return unit.valid && isWhiteSpace(unit.codePoint);
}

}  // namespace

bool isWhiteSpace(char32_t c) {
  return ucd::inRanges(ucd::whiteSpaceRanges(), c);
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    const decoded unit = decodeFront(s);
    if (!isWhiteSpaceUnit(unit)) break;
    s.remove_prefix(unit.size);
  }
  while (!s.empty()) {
    const decoded unit = decodeBack(s);
    if (!isWhiteSpaceUnit(unit)) break;
    s.remove_suffix(unit.size);
  }
  return s;
}

}  // namespace varek::text
