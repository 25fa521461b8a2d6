/*
 * Checks how readEvent turns the text of one message into an event or refuses it. Each test passes
 * raw JSON and looks at the result: the fields when there is a value, and otherwise just that
 * there is none. A null counts as a missing member, while a member of the wrong kind fails the
 * whole message.
 */
#include <gtest/gtest.h>

#include "plugin/event.hpp"

namespace varek {
namespace {

// Member names match whatever their letter case, as EVENT and SETTINGS show, and the extra device
// and coordinates do no harm.
TEST(ReadEvent, ReadsTheFourFieldsByTheJsonRules) {
  const auto e = readEvent(
      R"({"EVENT":"willAppear","Action":"com.varek.cad.open","context":"C1","device":"D",
          "payload":{"coordinates":{"column":1},"SETTINGS":{"target":"cad","n":5,"deep":[{"x":null}]}}})");
  ASSERT_TRUE(e.has_value()) << e.error().text();
  EXPECT_EQ(e->Event, "willAppear");
  EXPECT_EQ(e->Action, "com.varek.cad.open");
  EXPECT_EQ(e->Context, "C1");
  ASSERT_TRUE(e->Payload.Settings);
  EXPECT_EQ(e->Payload.Settings->at("target").as_string(), "cad");
  EXPECT_EQ(e->Payload.Settings->at("n").as_int64(), 5);  // every kind is kept as read
  EXPECT_TRUE(e->Payload.Settings->at("deep").is_array());
}

// A context or setting cut in the middle of an emoji loses that half, not
// the whole event: a lost willAppear would leave a key without a title.
TEST(ReadEvent, HalfASurrogatePairIsReadAsAReplacementCharacter) {
  const auto e = readEvent(
      R"({"event":"willAppear","context":"K\ud83d","payload":{"settings":{"status":"\udc00"}}})");
  ASSERT_TRUE(e.has_value()) << e.error().text();
  EXPECT_EQ(e->Context, "K\uFFFD");
  ASSERT_TRUE(e->Payload.Settings);
  EXPECT_EQ(e->Payload.Settings->at("status").as_string(), "\uFFFD");
}

TEST(ReadEvent, NullsAndMissingMembersLeaveFieldsEmpty) {
  for (std::string_view message : {"null", "{}", R"({"event":null,"payload":null})",
                                   R"({"payload":{"settings":null}})", R"({"payload":{}})"}) {
    const auto e = readEvent(message);
    ASSERT_TRUE(e.has_value()) << message;
    // The three strings joined are empty only when each of them is.
    EXPECT_EQ(e->Event + e->Action + e->Context, "") << message;
    EXPECT_FALSE(e->Payload.Settings) << message;
  }
}

// Good members do not save a message: willAppear with the number 7 as its context gives no event
// at all.
TEST(ReadEvent, MessagesThatBreakTheRulesAreRefusedWhole) {
  for (std::string_view message : {
           "",
           "not json",
           R"({"event":"willAppear"} trailing)",
           R"([{"event":"willAppear"}])",
           R"("willAppear")",
           R"({"event":"willAppear","context":7})",
           R"({"event":["keyDown"]})",
           R"({"event":"willAppear","action":true})",
           R"({"event":"willAppear","payload":"x"})",
           R"({"event":"willAppear","payload":{"settings":[]}})",
           R"({"event":"willAppear","payload":{"settings":"status"}})",
       })
    EXPECT_FALSE(readEvent(message).has_value()) << message;
}

}  // namespace
}  // namespace varek
