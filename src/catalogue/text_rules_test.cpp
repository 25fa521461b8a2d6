/*
 * Runs trimTitle and emergencyActive over tables of plain text, with Unicode white space,
 * multi-byte characters and an invalid byte among the inputs.
 */
#include <gtest/gtest.h>

#include "catalogue/catalogue.hpp"

namespace varek {
namespace {

TEST(TrimTitle, CutsToTheLimitInCodePoints) {
  struct row {
    std::string_view text;
    std::size_t limit;
    std::string_view title;
  };
  // The limit applies after trimming: abcdef with spaces around it still fits in 6.
  const row rows[] = {
      {"abcdef", 1, "a"},
      {"abcdef", 0, ""},
      {"abcdef", 5, "abcd…"},
      {"abcdef", 6, "abcdef"},
      {"  abcdef \t", 6, "abcdef"},
      {"\u3000abc\u00A0", 3, "abc"},
      {"✓✓✓✓✓✓", 5, "✓✓✓✓…"},
      {"a\xff"
       "bcd",
       3, "a\xff…"},  // an invalid byte counts as one code point
      {"", 12, ""},
      {"   ", 12, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(trimTitle(r.text, r.limit), r.title) << r.text;
}

TEST(EmergencyActive, ThreeWordsInAnyCaseWithWhiteSpaceAround) {
  for (std::string_view yes : {"emergency", "officer_down", "mayday", "OFFICER_DOWN", " MayDay\t",
                               "\u2003EMERGENCY\u2003"})
    EXPECT_TRUE(emergencyActive(yes)) << yes;
  // The zero width space U+200B is not trimmed as white space, and maydays fails because the whole
  // text must match.
  for (std::string_view no : {"", "none", "officer down", "maydays", "e mergency", "\u200Bmayday"})
    EXPECT_FALSE(emergencyActive(no)) << no;
}

}  // namespace
}  // namespace varek
