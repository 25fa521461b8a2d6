/*
 * Compares one small grid with its full expected text, so any change to widths, padding or borders
 * shows up here.
 */
#include <gtest/gtest.h>

#include "grid.hpp"

namespace decksim {
namespace {

TEST(DeckGrid, ShowsNumbersMarksAndTitleLines) {
  // Key 2 has no face and shows only its number, key 3 has one title line too many, and three keys
  // in two columns leave one slot blank.
  const std::vector<key> keys{{1, "a", "null"}, {2, "b", "null"}, {3, "c", "null"}};
  const std::map<int, keyFace> faces{{1, {"✓\nEN ROUTE", "OK"}}, {3, {"x\ny\nz", ""}}};
  EXPECT_EQ(renderGrid(keys, faces, 2),
            "+--------------------+--------------------+\n"
            "| 1  [OK]            | 2                  |\n"
            "| ✓                  |                    |\n"
            "| EN ROUTE           |                    |\n"
            "+--------------------+--------------------+\n"
            "| 3                  |                    |\n"
            "| y                  |                    |\n"
            "| z                  |                    |\n"
            "+--------------------+--------------------+\n");
}

}  // namespace
}  // namespace decksim
