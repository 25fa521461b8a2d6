#pragma once

#include <span>

#include "text/unicode_tables.hpp"

namespace varek::text::ucd {

// Whether c lies in one of the sorted, disjoint ranges.
bool inRanges(std::span<const codePointRange> ranges, char32_t c);

// c mapped through the sorted, disjoint runs; itself if no run maps it.
char32_t mapThroughRuns(std::span<const caseRun> runs, char32_t c);

// General category L, M, N, P or S, or U+0020 SPACE.
bool isPrintable(char32_t c);

}  // namespace varek::text::ucd
