/*
 * Checks the two table lookups against small hand-written tables, then turns to the generated
 * tables. The lookups rely on sorted, disjoint entries, so the structural checks cover that
 * precondition before the last test runs the real tables over the whole code space.
 */
#include "text/unicode_lookup.hpp"

#include <gtest/gtest.h>

#include <span>

#include "text/text.hpp"

namespace varek::text::ucd {
namespace {

TEST(InRanges, FindsCodePointsAtAndBetweenRangeEdges) {
  const codePointRange ranges[] = {{0x10, 0x10}, {0x20, 0x2F}, {0x100, 0x1FF}};
  const struct {
    char32_t c;
    bool inside;
  } cases[] = {
      {0x00, false}, {0x0F, false}, {0x10, true},  {0x11, false}, {0x1F, false},  {0x20, true},
      {0x2F, true},  {0x30, false}, {0x100, true}, {0x1FF, true}, {0x200, false}, {0x10FFFF, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inRanges(ranges, c.c), c.inside) << std::hex << static_cast<unsigned>(c.c);
  }
  EXPECT_FALSE(inRanges({}, 0x10));
}

TEST(MapThroughRuns, AppliesDeltaOnlyOnTheStride) {
  // The second run has stride 2: 0x102 lies 2 past first and maps to 0x103, while 0x101 lies 1
  // past it and stays. The third is a single code point with a negative delta: 0x212A is 8490, and
  // 8490 - 8383 = 107, which is 0x6B.
  const caseRun runs[] = {{0x41, 0x5A, 32, 1}, {0x100, 0x104, 1, 2}, {0x212A, 0x212A, -8383, 1}};
  const struct {
    char32_t c;
    char32_t mapped;
  } cases[] = {
      {0x40, 0x40},   {0x41, 0x61},     {0x5A, 0x7A},   {0x5B, 0x5B},   {0x100, 0x101},
      {0x101, 0x101}, {0x102, 0x103},   {0x104, 0x105}, {0x105, 0x105}, {0x106, 0x106},
      {0x212A, 0x6B}, {0x212B, 0x212B}, {0x00, 0x00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapThroughRuns(runs, c.c), c.mapped) << std::hex << static_cast<unsigned>(c.c);
  }
  EXPECT_EQ(mapThroughRuns({}, 0x41), 0x41u);
}

template <class Entry>
void expectSortedAndDisjoint(std::span<const Entry> entries, const char* name) {
  ASSERT_FALSE(entries.empty()) << name;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_LE(entries[i].first, entries[i].last) << name << " entry " << i;
    EXPECT_LE(entries[i].last, 0x10FFFFu) << name << " entry " << i;
    if (i > 0) {
      // Strictly less, because last is included: an entry starting on its neighbour's last would
      // share that code point.
      EXPECT_LT(entries[i - 1].last, entries[i].first) << name << " entry " << i;
    }
  }
}

TEST(GeneratedTables, AreSortedAndDisjointAsTheLookupsRequire) {
  expectSortedAndDisjoint(whiteSpaceRanges(), "white space");
  expectSortedAndDisjoint(printableRanges(), "printable");
  for (const auto& [runs, name] :
       {std::pair{simpleFoldRuns(), "fold"}, std::pair{simpleUpperRuns(), "upper"},
        std::pair{simpleLowerRuns(), "lower"}}) {
    expectSortedAndDisjoint(runs, name);
    for (const caseRun& run : runs) {
      EXPECT_GE(run.stride, 1u) << name;
      // EXPECT_GE lets the test run on after a failure, so a zero stride has to be kept out of the
      // remainder below.
      if (run.stride != 0) {
        EXPECT_EQ((run.last - run.first) % run.stride, 0u) << name;
      }
    }
  }
}

// Every mapping must land on a scalar value, or the case functions would
// write U+FFFD in place of a real letter.
TEST(GeneratedTables, MapEveryCodePointToAScalarValue) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values, so they are no input for a mapping.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    for (const char32_t mapped : {simpleFold(c), mapThroughRuns(simpleUpperRuns(), c),
                                  mapThroughRuns(simpleLowerRuns(), c)}) {
      ASSERT_LE(mapped, 0x10FFFFu) << std::hex << static_cast<unsigned>(c);
      ASSERT_FALSE(mapped >= 0xD800 && mapped <= 0xDFFF) << std::hex << static_cast<unsigned>(c);
    }
    // A folded code point must fold to itself, so that folding already folded text changes
    // nothing.
    ASSERT_EQ(simpleFold(simpleFold(c)), simpleFold(c)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace varek::text::ucd
