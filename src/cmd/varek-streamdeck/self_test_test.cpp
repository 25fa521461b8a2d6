/*
 * Runs the built-in check as a whole, then gives its two halves failing input to pin the exact
 * failure texts.
 */
#include <gtest/gtest.h>

#include "self_test.hpp"

namespace varek {
namespace {

TEST(SelfTest, PassesWithTheBuiltInFixture) {
  const auto outcome = selfTest();
  // The streamed text is evaluated only on failure, so error() is not asked of a passing outcome.
  EXPECT_TRUE(outcome) << outcome.error().text();
}

// The first case matches, so the error must name the second. Line breaks and quotes inside the
// titles come out escaped.
TEST(SelfTest, TitleFailureNamesTheKeyAndQuotesBothTitles) {
  const std::array<selfTestCase, 2> cases{{
      {actions::emergency, nullptr, "EMERGENCY"},
      {actions::connection, nullptr, "VAREK\n\"2A\""},
  }};
  const auto outcome = checkTitles(companionState{}, cases);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(),
            R"(title self-test com.varek.cad.connection: "COMPANION\nOFFLINE" != "VAREK\n\"2A\"")");
}

// Target x is accepted because it is not compared. A wrong request ends in <nil>; a failed mapping
// shows empty fields and its own error.
TEST(SelfTest, BusyMappingFailureShowsTheRequestAndTheError) {
  EXPECT_TRUE(checkBusyMapping(actionRequest{"unit.activity", "busy", "x", "streamdeck"}));
  EXPECT_EQ(checkBusyMapping(actionRequest{"unit.status", "busy", "", "streamdeck"}).error().text(),
            R"(legacy Busy mapping failed: actionRequest{Action:"unit.status", Value:"busy", )"
            R"(Target:"", Source:"streamdeck"} <nil>)");
  EXPECT_EQ(checkBusyMapping(result<actionRequest>(fail("unknown VAREK action x"))).error().text(),
            R"(legacy Busy mapping failed: actionRequest{Action:"", Value:"", Target:"", )"
            R"(Source:""} unknown VAREK action x)");
  EXPECT_EQ(describe({"a\tb", "✓", "\x01", "q\"\\"}),
            R"(actionRequest{Action:"a\tb", Value:"✓", Target:"\x01", Source:"q\"\\"})");
}

}  // namespace
}  // namespace varek
