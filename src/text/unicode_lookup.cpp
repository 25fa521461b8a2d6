/*
 * Looks code points up in tables of ranges by binary search. The search yields the one entry that
 * could hold the code point, and the caller then checks its end, so entries must be sorted by
 * first and must not overlap.
 */
#include "text/unicode_lookup.hpp"

#include <algorithm>
#include <cstdint>

namespace varek::text::ucd {

namespace {

// The last entry starting at or before c, or nullptr if c precedes them all.
template <class Entry>
const Entry* lastStartingAtOrBefore(std::span<const Entry> entries, char32_t c) {
  auto after = std::upper_bound(entries.begin(), entries.end(), c,
                                [](char32_t value, const Entry& e) { return value < e.first; });
  if (after == entries.begin()) return nullptr;
  return &*std::prev(after);
}

}  // namespace

bool inRanges(std::span<const codePointRange> ranges, char32_t c) {
  const codePointRange* range = lastStartingAtOrBefore(ranges, c);
  return range != nullptr && c <= range->last;
}

char32_t mapThroughRuns(std::span<const caseRun> runs, char32_t c) {
  const caseRun* run = lastStartingAtOrBefore(runs, c);
  // A stride of 2 from U+0100 maps U+0102 but returns U+0101 unchanged.
  if (run == nullptr || c > run->last || (c - run->first) % run->stride != 0) return c;
  // Signed arithmetic, since a delta may lead to a lower code point.
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

bool isPrintable(char32_t c) {
  return inRanges(printableRanges(), c);
}

}  // namespace varek::text::ucd
