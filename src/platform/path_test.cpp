/*
 * Checks joinPath and cleanPath on text alone, so the rows for both path styles run on whichever
 * system builds them. One test walks a table of joins; the other cleans paths that end up with no
 * element left.
 */
#include "platform/path.hpp"

#include <gtest/gtest.h>

namespace varek::platform {
namespace {

// The element list only points to its strings, whose array lives as long as the table the braces
// initialise; a row copied out must not outlive that table.
struct joinCase {
  pathStyle style;
  std::initializer_list<std::string_view> elements;
  std::string_view want;
};

TEST(PathTest, JoinsTheCompanionPathByEachPlatformsRules) {
  // In relative\..\..\Local the first .. removes relative and the second stays, having nothing
  // before it, which gives ..\Local. In C:\..\..\Local both are dropped, since nothing lies above
  // a root.
  const joinCase cases[] = {
      {pathStyle::windows,
       {R"(C:\Users\u\AppData\Local)", "VAREK Companion", "VAREKCompanion.exe"},
       R"(C:\Users\u\AppData\Local\VAREK Companion\VAREKCompanion.exe)"},
      {pathStyle::windows,
       {R"(C:\Users\u\AppData\Local\)", "VAREK Companion", "VAREKCompanion.exe"},
       R"(C:\Users\u\AppData\Local\VAREK Companion\VAREKCompanion.exe)"},
      {pathStyle::windows,
       {R"(C:\\Users\\u\AppData\\\Local\\)", "VAREK Companion", "VAREKCompanion.exe"},
       R"(C:\Users\u\AppData\Local\VAREK Companion\VAREKCompanion.exe)"},
      {pathStyle::windows,
       {R"(C:\Users\.\u\AppData\Local\.)", "VAREK Companion", "VAREKCompanion.exe"},
       R"(C:\Users\u\AppData\Local\VAREK Companion\VAREKCompanion.exe)"},
      {pathStyle::windows,
       {R"(C:\Users\x\..\u\AppData\Local\Temp\..)", "VAREK Companion", "VAREKCompanion.exe"},
       R"(C:\Users\u\AppData\Local\VAREK Companion\VAREKCompanion.exe)"},
      {pathStyle::windows,
       {"C:/Users/u/AppData/Local", "a.exe"},
       R"(C:\Users\u\AppData\Local\a.exe)"},
      {pathStyle::windows, {R"(C:\..\..\Local)", "a.exe"}, R"(C:\Local\a.exe)"},
      {pathStyle::windows,
       {R"(\\server\share\u\Local)", "a.exe"},
       R"(\\server\share\u\Local\a.exe)"},
      {pathStyle::windows, {R"(\\server\share\..\..)", "a.exe"}, R"(\\server\share\a.exe)"},
      {pathStyle::windows, {R"(relative\..\..\Local)", "a.exe"}, R"(..\Local\a.exe)"},
      {pathStyle::windows, {"", "", ""}, ""},
      {pathStyle::posix,
       {"/home/u/.local//share/", "VAREK Companion", "VAREKCompanion.exe"},
       "/home/u/.local/share/VAREK Companion/VAREKCompanion.exe"},
      {pathStyle::posix, {"/home/./u/../v", "a"}, "/home/v/a"},
      {pathStyle::posix, {"/../x", "a"}, "/x/a"},
      // A backslash is an ordinary character in a POSIX name.
      {pathStyle::posix, {R"(/home/u\v)", "a"}, R"(/home/u\v/a)"},
  };
  // The message prints the first element, so a row needs at least one, even if it is empty.
  for (const auto& c : cases) {
    EXPECT_EQ(joinPath(c.style, c.elements), c.want) << *c.elements.begin();
  }
}

TEST(PathTest, CleaningNothingLeavesTheCurrentFolder) {
  EXPECT_EQ(cleanPath(pathStyle::posix, ""), ".");
  EXPECT_EQ(cleanPath(pathStyle::posix, "a/.."), ".");
  // C:a is relative to the current folder of drive C, so removing a leaves C:. and not the root.
  EXPECT_EQ(cleanPath(pathStyle::windows, R"(C:a\..)"), "C:.");
  EXPECT_EQ(cleanPath(pathStyle::windows, R"(C:\a\..)"), R"(C:\)");
}

}  // namespace
}  // namespace varek::platform
