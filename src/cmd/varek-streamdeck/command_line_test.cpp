#include <gtest/gtest.h>

#include <vector>

#include "command_line.hpp"

namespace varek {
namespace {

using args = std::vector<std::string>;

// Names are compared whole and by exact case, and the next argument is taken even when it looks
// like a flag itself. An empty value and a missing flag give the same empty string, so callers
// cannot tell them apart.
TEST(FlagValue, FirstOccurrenceAnywhereWins) {
  struct row {
    args line;
    std::string expected;
  };
  const row rows[] = {
      {{"prog", "-port", "1", "-port", "2"}, "1"},
      {{"prog", "-x", "-port", "-pluginUUID"}, "-pluginUUID"},
      {{"prog", "-port", ""}, ""},
      {{"prog", "-port"}, ""},
      {{"prog"}, ""},
      {{"-port", "9"}, "9"},  // the program's own path is a position too
      {{"prog", "-Port", "9"}, ""},
      {{"prog", "--port", "9"}, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(flagValue(r.line, "-port"), r.expected);
}

// Both ends of the signed range pass and the next number beyond each fails. Leading zeros leave
// the magnitude at 0, so length alone refuses nothing. The last refused text is made of digits
// outside ASCII, whose bytes all lie outside '0' to '9'.
TEST(IsDecimalInteger, SignedSixtyFourBitDecimalOnly) {
  for (std::string_view yes : {"0", "-1", "0080", "+28196", "65536", "9223372036854775807",
                               "-9223372036854775808", "000000000000000000000000000001"})
    EXPECT_TRUE(isDecimalInteger(yes)) << yes;
  for (std::string_view no : {"", "+", "-", " 1", "1 ", "1a", "0x50", "1e3", "9223372036854775808",
                              "-9223372036854775809", "99999999999999999999", "+-1", "١٢"})
    EXPECT_FALSE(isDecimalInteger(no)) << no;
}

// The port is checked but not rewritten: +0080 keeps its sign and zeros. The flags may come in any
// order, and the unknown -info is passed over.
TEST(ReadCommandLine, LaunchValuesArePassedOnUnchanged) {
  const args line{"prog",  "-registerEvent", "registerPlugin", "-pluginUUID", "ABC",
                  "-port", "+0080",          "-info",          "{}"};
  const auto mode = readCommandLine(line);
  const auto* launch = std::get_if<launchValues>(&mode);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->port, "+0080");
  EXPECT_EQ(launch->pluginUUID, "ABC");
  EXPECT_EQ(launch->registerEvent, "registerPlugin");
}

TEST(ReadCommandLine, ModesAndRefusals) {
  const std::string missing = "VAREK Stream Deck plugin must be launched by Stream Deck.";
  struct row {
    args line;
    int status;
    std::string text;
    bool toStandardOutput;
  };
  const row rows[] = {
      {{"prog", "--version", "ignored"}, 0, std::string(version), true},
      {{"prog", "--self-test", "-port", "x"},
       0,
       "VAREK Stream Deck native plugin self-test passed",
       true},
      {{"prog"}, 2, missing, false},
      {{"prog", "-port", "1", "--version"}, 2, missing, false},
      {{"prog", "-Version"}, 2, missing, false},
      {{"prog", "-version"}, 2, missing, false},
      {{"prog", "--VERSION"}, 2, missing, false},
      {{"prog", "-port", "x1", "-registerEvent", "r"}, 2, missing, false},
      {{"prog", "-port", "1", "-pluginUUID", "u", "-registerEvent"}, 2, missing, false},
      {{"prog", "-port", "", "-pluginUUID", "u", "-registerEvent", "r"}, 2, missing, false},
      {{"prog", "-port", " 1", "-pluginUUID", "u", "-registerEvent", "r"},
       2,
       "Invalid Stream Deck port",
       false},
      {{"prog", "-port", "0x10", "-pluginUUID", "u", "-registerEvent", "r"},
       2,
       "Invalid Stream Deck port",
       false},
      {{"prog", "-port", "9223372036854775808", "-pluginUUID", "u", "-registerEvent", "r"},
       2,
       "Invalid Stream Deck port",
       false},
  };
  for (const auto& r : rows) {
    const auto mode = readCommandLine(r.line);
    const auto* done = std::get_if<exitNow>(&mode);
    ASSERT_TRUE(done) << r.text;
    EXPECT_EQ(done->status, r.status) << r.text;
    EXPECT_EQ(done->line, r.text);
    EXPECT_EQ(done->toStandardOutput, r.toStandardOutput) << r.text;
  }
}

// No lookup asks for --self-test at its later position, so it is skipped like an unknown argument.
TEST(ReadCommandLine, ModeWordAfterAnotherArgumentStartsAPluginRun) {
  const auto mode = readCommandLine(
      args{"prog", "-port", "1", "--self-test", "-pluginUUID", "u", "-registerEvent", "r"});
  EXPECT_TRUE(std::holds_alternative<launchValues>(mode));
}

}  // namespace
}  // namespace varek
