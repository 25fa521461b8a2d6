/*
 * Checks the command line that windowsCommandLine builds against exact text. Each case pairs
 * arguments with the line wanted, the quoted program always first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spawn.hpp"

namespace varek::platform {
namespace {

TEST(WindowsCommandLineTest, QuotesEachArgumentSoTheRuntimeSplitsItBack) {
  struct quoteCase {
    std::vector<std::string> arguments;
    std::string want;
  };
  const std::string program = R"(C:\Users\Zoë\AppData\Local\VAREK Companion\VAREKCompanion.exe)";
  const std::string quotedProgram = "\"" + program + "\"";
  const quoteCase cases[] = {
      {{"--background"}, quotedProgram + " --background"},
      {{}, quotedProgram},
      {{""}, quotedProgram + R"( "")"},
      {{"two words"}, quotedProgram + R"( "two words")"},
      {{R"(say "hi")"}, quotedProgram + R"( "say \"hi\"")"},
      {{R"(a\b)"}, quotedProgram + R"( a\b)"},
      {{R"(trailing\ )"}, quotedProgram + R"( "trailing\ ")"},
      {{R"(C:\dir with space\)"}, quotedProgram + R"( "C:\dir with space\\")"},
      {{R"(x\"y z)"}, quotedProgram + R"( "x\\\"y z")"},
      {{"tab\there", "a", "b"}, quotedProgram + " \"tab\there\" a b"},
  };
  for (const auto& c : cases) {
    auto line = windowsCommandLine(program, c.arguments);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, c.want);
  }
}

TEST(WindowsCommandLineTest, RefusesAProgramNameWithAQuote) {
  // With no arguments, only the program name can cause the failure.
  const std::vector<std::string> none;
  EXPECT_FALSE(windowsCommandLine(R"(C:\odd"name.exe)", none).has_value());
}

}  // namespace
}  // namespace varek::platform
