/*
 * Checks parseScript alone, without a host or a plugin: one test reads a valid script and looks at
 * the fields of its steps, the other feeds it single mistakes and compares the exact error texts.
 */
#include <gtest/gtest.h>

#include "script.hpp"

namespace decksim {
namespace {

TEST(DeckScript, ParsesEveryStep) {
  const auto steps = parseScript(R"(# a comment

appear 1 com.varek.cad.open {"target": "map"}
appear 2 com.varek.cad.connection
settings 1
press 1
wait 120
expect-title 1 "OPEN\nMAP \"x\" \\"
expect-ok 1
expect-log "VAREK action failed: Companion 500"
send {"event":"keyUp"}
expect-no-message 300
disappear 2
close
expect-exit 3
)");
  ASSERT_TRUE(steps.has_value()) << steps.error();
  // Fifteen lines less the comment and the blank one. Stops the test on a mismatch, since the
  // checks below index into the list.
  ASSERT_EQ(steps->size(), 13u);
  const auto& s = *steps;
  EXPECT_EQ(s[0].verb, "appear");
  EXPECT_EQ(s[0].key, 1);
  EXPECT_EQ(s[0].action, "com.varek.cad.open");
  EXPECT_EQ(s[0].text, R"({"target": "map"})");
  // The comment and the blank line before it count.
  EXPECT_EQ(s[0].line, 3);
  EXPECT_EQ(s[1].text, "null");
  EXPECT_EQ(s[2].text, "null");
  EXPECT_EQ(s[4].number, 120);
  // The script holds a backslash and an n here, the parsed text a real newline.
  EXPECT_EQ(s[5].text, "OPEN\nMAP \"x\" \\");
  EXPECT_EQ(s[7].text, "VAREK action failed: Companion 500");
  EXPECT_EQ(s[8].text, R"({"event":"keyUp"})");
  EXPECT_EQ(s[12].number, 3);
}

TEST(DeckScript, RefusesBrokenLinesWithTheirNumber) {
  struct row {
    std::string_view script;
    std::string_view error;
  };
  const row rows[] = {
      {"press", "line 1: expected a key number"},
      {"\npress 0", "line 2: expected a key number"},
      {"appear 1", "line 1: expected an action identifier"},
      {"wait soon", "line 1: expected a number"},
      {"expect-title 1 OPEN", "line 1: expected a quoted text"},
      {R"(expect-title 1 "a\q")", "line 1: unknown escape \\q"},
      {"close now", "line 1: unexpected text after the step"},
      {"jump 1", "line 1: unknown step \"jump\""},
  };
  for (const auto& r : rows) {
    const auto steps = parseScript(r.script);
    ASSERT_FALSE(steps.has_value()) << r.script;
    EXPECT_EQ(steps.error(), r.error);
  }
}

}  // namespace
}  // namespace decksim
