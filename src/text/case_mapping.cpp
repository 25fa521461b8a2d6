/*
 * Maps the case of UTF-8 text one code point at a time through a table of runs, copying invalid
 * bytes unchanged.
 */
#include <span>

#include "text/text.hpp"
#include "text/unicode_lookup.hpp"
#include "text/utf8.hpp"

namespace varek::text {

namespace {

std::string mapEachCodePoint(std::string_view s, std::span<const ucd::caseRun> runs) {
  std::string out;
  // Only a first guess: ȿ takes two bytes but its upper case three, so out may still grow.
  out.reserve(s.size());
  while (!s.empty()) {
    const decoded unit = decodeFront(s);
    if (unit.valid) {
      appendUtf8(out, ucd::mapThroughRuns(runs, unit.codePoint));
    } else {
      out.push_back(s.front());
    }
    s.remove_prefix(unit.size);
  }
  return out;
}

}  // namespace

std::string toUpper(std::string_view s) {
  return mapEachCodePoint(s, ucd::simpleUpperRuns());
}

std::string toLower(std::string_view s) {
  return mapEachCodePoint(s, ucd::simpleLowerRuns());
}

}  // namespace varek::text
