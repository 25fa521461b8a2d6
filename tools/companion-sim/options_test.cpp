/*
 * Checks the command line parser through its results alone: values that must arrive in the right
 * member, the exact text of each refusal, and the presence of option names in the help. A small
 * helper lets the tests write arguments as a braced list.
 */
#include "options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varek::sim {
namespace {

// The span given to parseOptions refers to this function's own vector, which is gone on return;
// the result holds its own strings, so nothing in it dangles.
result<simOptions> parse(std::vector<std::string> arguments) {
  return parseOptions(arguments);
}

// One long line proves that the options don't disturb each other and that each value is consumed
// by its own option. What can't be combined with it, --idle-timeout beside --idle-repeat, gets a
// parse of its own below.
TEST(OptionsTest, ReadsEveryOption) {
  const auto o =
      parse({"--port",      "0",       "--state", "shift.json", "--scenario",  "--step",
             "1.5",         "--on",    "actions", "--refuse",   "503",         "--error",
             "CAD offline", "--delay", "800",     "--hang",     "--oversized", "--idle-repeat",
             "250",         "--count", "3",       "--verbose"});
  ASSERT_TRUE(o.has_value()) << o.error().text();
  EXPECT_EQ(o->port, 0);
  EXPECT_EQ(o->stateFile, "shift.json");
  EXPECT_TRUE(o->scenario);
  EXPECT_EQ(o->step, std::chrono::milliseconds(1500));
  // An empty optional equals no route, so this also fails when --on was ignored.
  EXPECT_EQ(o->misbehave.only, route::actions);
  EXPECT_EQ(o->misbehave.refuseStatus, 503);
  EXPECT_EQ(o->misbehave.errorText, "CAD offline");
  EXPECT_EQ(o->misbehave.delay, std::chrono::milliseconds(800));
  EXPECT_TRUE(o->misbehave.hang);
  EXPECT_EQ(o->misbehave.body, bodyShape::oversized);
  EXPECT_EQ(o->misbehave.whenIdle, idleSend::repeat);
  EXPECT_EQ(o->misbehave.idleAfter, std::chrono::milliseconds(250));
  EXPECT_EQ(o->misbehave.remaining, 3);
  EXPECT_TRUE(o->verbose);

  const auto defaults = parse({});
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->port, 17891);
  // No effect is chosen by default, which makes it inactive although the default count of -1
  // applies to every call.
  EXPECT_FALSE(defaults->misbehave.active());

  const auto closing = parse({"--idle-timeout", "300"});
  ASSERT_TRUE(closing.has_value()) << closing.error().text();
  EXPECT_TRUE(closing->misbehave.active());
  EXPECT_EQ(closing->misbehave.whenIdle, idleSend::timeout);
  EXPECT_EQ(closing->misbehave.idleAfter, std::chrono::milliseconds(300));
}

// Whole messages are compared, so a change to a range or a wording in the parser has to be made
// here as well.
TEST(OptionsTest, RefusesWhatItCannotUse) {
  struct badCase {
    std::vector<std::string> arguments;
    std::string want;
  };
  const badCase cases[] = {
      {{"--port"}, "--port needs a value"},
      {{"--port", "70000"}, R"(--port takes a whole number from 0 to 65535, not "70000")"},
      {{"--port", "12ab"}, R"(--port takes a whole number from 0 to 65535, not "12ab")"},
      {{"--refuse", "99"}, R"(--refuse takes a whole number from 100 to 599, not "99")"},
      {{"--step", "0"}, R"(--step takes seconds from 0.1 to 3600, not "0")"},
      {{"--on", "everything"}, "unknown route everything (state, actions, heartbeat or all)"},
      {{"--error", "why"}, "--error needs --refuse"},
      {{"--idle-timeout", "0.3"},
       R"(--idle-timeout takes a whole number from 0 to 600000, not "0.3")"},
      {{"--idle-timeout", "300", "--idle-repeat", "300"},
       "--idle-timeout and --idle-repeat exclude each other"},
      {{"--frobnicate"}, "unknown option --frobnicate (see --help)"},
  };
  for (const auto& c : cases) {
    const auto o = parse(c.arguments);
    // Stops at the first case that parses, since error() may not be read from a result that holds
    // a value. Naming the case by its first argument needs a list that isn't empty.
    ASSERT_FALSE(o.has_value()) << c.arguments[0];
    EXPECT_EQ(o.error().text(), c.want);
  }
}

TEST(OptionsTest, TheHelpNamesEveryOption) {
  // A plain substring search: it shows that a name is mentioned, not that its description is
  // right.
  const std::string help = helpText();
  for (const char* option :
       {"--port", "--state", "--scenario", "--step", "--on", "--refuse", "--error", "--delay",
        "--hang", "--oversized", "--broken", "--idle-timeout", "--idle-repeat", "--count",
        "--quiet", "--verbose", "--help", "/sim/misbehave", "/sim/stats"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace varek::sim
