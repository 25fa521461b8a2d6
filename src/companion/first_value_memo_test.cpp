#include "companion/first_value_memo.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <boost/json/serialize.hpp>

namespace varek::companion {
namespace {

// The outcome as text: the value as compact JSON, or the error's text.
std::string textOf(const result<const boost::json::value*>& value) {
  return value ? boost::json::serialize(**value) : value.error().text();
}

// What a reader without a memo makes of the same body.
std::string readAfresh(std::string_view body) {
  firstValueReader reader;
  if (!body.empty()) reader.feed(body);
  auto value = reader.finish();
  return value ? boost::json::serialize(*value) : value.error().text();
}

TEST(FirstValueMemo, ARepeatedBodyGivesTheKeptValueAndAnyOtherIsReadAsWithoutTheMemo) {
  const std::string large = "[\"" + std::string(firstValueMemo::maxBytes, 'x') + "\"]";
  struct step {
    std::string path;
    std::string body;
    std::size_t pieceSize;
    int reuses;  // the step whose value comes back, or -1 for a value read afresh
    std::size_t fedAtMost;
  };
  const step steps[] = {
      /*0*/ {"/v1/state", "{\"a\":1}\n", 3, -1, 9},
      /*1*/ {"/v1/state", "{\"a\":1}\n", 1, 0, 8},
      /*2*/ {"/v1/state", "{\"a\":1}\n", 64, 0, 8},
      // The value is complete where the kept bytes still had a line break.
      /*3*/ {"/v1/state", "{\"a\":1}", 64, -1, 7},
      // What follows the kept bytes is not looked at.
      /*4*/ {"/v1/state", "{\"a\":1} and more", 2, 3, 8},
      /*5*/ {"/v1/state", "{\"a\":2}", 2, -1, 7},
      // A body cut short fails and leaves the kept one in place.
      /*6*/ {"/v1/state", "{\"a\":", 2, -1, 5},
      /*7*/ {"/v1/state", "{\"a\":2}", 7, 5, 7},
      /*8*/ {"/v1/other", "{\"a\":2}", 7, -1, 7},
      // Only the body's end completes a number: a longer body goes on with it.
      /*9*/ {"/v1/state", "123", 3, -1, 3},
      /*10*/ {"/v1/state", "1234", 4, -1, 4},
      /*11*/ {"/v1/state", "", 1, -1, 0},
      /*12*/ {"/v1/state", large, 4096, -1, large.size()},
      /*13*/ {"/v1/state", large, 4096, -1, large.size()},
  };
  firstValueMemo memo;
  // Every reader lives to the end, so that no value's address is reused.
  std::vector<std::unique_ptr<memoedReader>> readers;
  std::vector<const boost::json::value*> values;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    auto& reader = *readers.emplace_back(std::make_unique<memoedReader>(&memo, s.path));
    std::size_t fed = 0;
    while (fed < s.body.size()) {
      const auto piece = std::string_view(s.body).substr(fed, s.pieceSize);
      fed += piece.size();
      if (reader.feed(piece)) break;
    }
    EXPECT_LE(fed, s.fedAtMost) << "step " << i;
    firstValueReader plain;
    if (fed > 0) plain.feed(std::string_view(s.body).substr(0, fed));
    EXPECT_EQ(reader.complete(), plain.complete()) << "step " << i;
    const auto value = reader.finish();
    EXPECT_EQ(textOf(value), readAfresh(s.body)) << "step " << i;
    values.push_back(value ? *value : nullptr);
    if (s.reuses >= 0) {
      EXPECT_EQ(values.back(), values[s.reuses]) << "step " << i;
    } else {
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_TRUE(!values.back() || values.back() != values[j]) << "step " << i << " and " << j;
    }
  }
}

TEST(FirstValueMemo, WithoutAMemoEveryBodyIsRead) {
  memoedReader first(nullptr, "/v1/state");
  first.feed("{\"a\":1}");
  const auto one = first.finish();
  memoedReader second(nullptr, "/v1/state");
  second.feed("{\"a\":1}");
  const auto two = second.finish();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(**one, **two);
  EXPECT_NE(*one, *two);
}

}  // namespace
}  // namespace varek::companion
