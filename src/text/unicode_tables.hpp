#pragma once

// Tables generated from the Unicode Character Database by
// tools/unicode/generate.py. Every table is sorted by code point and its
// entries never overlap, which the lookups in unicode_lookup.hpp rely on.

#include <cstdint>
#include <span>

namespace varek::text::ucd {

// The code points first..last, both included.
struct codePointRange {
  char32_t first;
  char32_t last;
};

// first, first + stride, ... up to last each map to themselves plus delta;
// code points in between that the stride skips map to themselves. A stride
// of 2 covers the blocks where upper and lower case alternate.
struct caseRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  char32_t stride;
};

std::span<const codePointRange> whiteSpaceRanges();
std::span<const codePointRange> printableRanges();
std::span<const caseRun> simpleFoldRuns();
std::span<const caseRun> simpleUpperRuns();
std::span<const caseRun> simpleLowerRuns();

}  // namespace varek::text::ucd
