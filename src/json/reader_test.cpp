#include <gtest/gtest.h>

#include <string>

#include "json/reader.hpp"

namespace varek::json {
namespace {

std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonParse, FirstValueIgnoresWhatFollows) {
  struct row {
    std::string text;
    std::string outcome;  // "" for success, else the error text
  };
  // The bare 12 at the end of a text counts as complete, since the parser is given the buffer as
  // the whole input and waits for no more digits.
  const row rows[] = {
      {R"({"a":1} trailing text)", ""},
      {"{}{}", ""},
      {"null", ""},
      {" 12 x", ""},
      {"", "JSON: end of input"},
      {" \r\n\t ", "JSON: end of input"},
      {R"({"a":)", "JSON: unexpected end of input"},
      {R"({"a":"unfinished)", "JSON: unexpected end of input"},
      {"12", ""},
  };
  for (const auto& r : rows) {
    const auto v = parseFirst(r.text);
    EXPECT_EQ(v ? "" : v.error().text(), r.outcome) << r.text;
  }
  EXPECT_FALSE(parseFirst("nonsense").has_value());
}

TEST(JsonParse, WholeTextMustBeOneValue) {
  EXPECT_TRUE(parseWhole(R"( {"error":"x"}  )").has_value());
  EXPECT_FALSE(parseWhole(R"({"error":"x"} trailing)").has_value());
  EXPECT_FALSE(parseWhole("{}{}").has_value());
  EXPECT_EQ(parseWhole("").error().text(), "JSON: end of input");
}

TEST(JsonParse, DeepNestingParsesUpToTheLimitAndFailsCleanlyBeyond) {
  EXPECT_TRUE(parseFirst(nested(200)).has_value());
  EXPECT_TRUE(parseFirst(nested(maxDepth)).has_value());
  const auto tooDeep = parseFirst(nested(maxDepth + 1));
  ASSERT_FALSE(tooDeep.has_value());
  const auto absurd = parseFirst(std::string(5'000'000, '['));
  ASSERT_FALSE(absurd.has_value());
  EXPECT_NE(absurd.error().text().find("nested deeper than 1000 levels"), std::string::npos)
      << absurd.error().text();
}

TEST(JsonRead, MatchesKeysExactlyFirstThenIgnoringCase) {
  constexpr std::array<std::string_view, 3> keys{"cadConnected", "CADCONNECTED", "status"};
  EXPECT_EQ(fieldIndex("cadConnected", keys), 0u);
  EXPECT_EQ(fieldIndex("CADCONNECTED", keys), 1u);  // exact beats an earlier folded match
  // Folds to both of the first two keys; the lower index wins.
  EXPECT_EQ(fieldIndex("CadConnected", keys), 0u);
  EXPECT_EQ(fieldIndex("STATUS", keys), 2u);
  EXPECT_EQ(fieldIndex("\u017Ftatus", keys), 2u);  // long s folds to s
  // A trailing space is part of the key, so nothing matches and the result is keys.size(), here 3.
  EXPECT_EQ(fieldIndex("status ", keys), 3u);
  EXPECT_EQ(fieldIndex("", keys), 3u);
}

TEST(JsonRead, FieldReadersLeaveFieldsOnNullAndReportTheFirstWrongKind) {
  decoding d;
  std::string text = "kept";
  bool flag = true;
  readText(d, "a", boost::json::value(nullptr), text);
  readBool(d, "b", boost::json::value(nullptr), flag);
  EXPECT_FALSE(d.failed());
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(flag);

  readText(d, "a", boost::json::value(5), text);
  // This second failure must not replace the first, so the error checked below still names field
  // a.
  readBool(d, "b", boost::json::value("yes"), flag);
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(flag);
  ASSERT_TRUE(d.failed());
  EXPECT_EQ(d.outcome().error().text(), "JSON: cannot read number into a (string expected)");
}

}  // namespace
}  // namespace varek::json
