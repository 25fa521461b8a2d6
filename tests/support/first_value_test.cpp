#include "first_value.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

namespace varek::testing {
namespace {

// Feeds text in pieces of the given size, as a body arrives, and stops when
// the reader says it has enough; returns the value as compact JSON text or
// the error's text, and how many bytes were fed.
std::pair<std::string, std::size_t> readInPieces(std::string_view text, std::size_t pieceSize) {
  firstValueReader reader;
  std::size_t fed = 0;
  while (fed < text.size()) {
    const auto piece = text.substr(fed, pieceSize);
    fed += piece.size();
    if (reader.feed(piece)) break;
  }
  auto value = reader.finish();
  return {value ? boost::json::serialize(*value) : value.error().text(), fed};
}

TEST(FirstValueReaderTest, StopsReadingOnceTheFirstValueIsComplete) {
  struct readCase {
    std::string text;
    std::string want;
    std::size_t fedAtMost;  // in pieces of one byte
  };
  const readCase cases[] = {
      {R"({"a":[1,2,{"b":null}]} trailing)", R"({"a":[1,2,{"b":null}]})", 22},
      {R"(  "text" "more")", R"("text")", 8},
      {"null garbage", "null", 4},
      {"123", "123", 3},  // a number ends only with the body
      {"123 456", "123", 4},
      {"", "JSON: end of input", 0},
      {" \t\r\n", "JSON: end of input", 4},
      {R"({"a":1)", "JSON: unexpected end of input", 6},
      {R"({"a" 1} and much more after the fault)", "", 6},
      // Half an emoji is read as U+FFFD, wherever the pieces are cut.
      {R"(["\ud83d","x\udc00","\ud83d\ude00"] x)", "[\"\uFFFD\",\"x\uFFFD\",\"\U0001F600\"]", 35},
  };
  for (const auto& c : cases) {
    const auto [got, fed] = readInPieces(c.text, 1);
    if (!c.want.empty()) {
      EXPECT_EQ(got, c.want) << c.text;
    }
    EXPECT_LE(fed, c.fedAtMost) << c.text;
    // Whatever the pieces, the outcome is the same.
    EXPECT_EQ(readInPieces(c.text, 4).first, got) << c.text;
    EXPECT_EQ(readInPieces(c.text, c.text.size() + 1).first, got) << c.text;
  }
}

}  // namespace
}  // namespace varek::testing
