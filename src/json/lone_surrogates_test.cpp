#include "json/lone_surrogates.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.hpp"

namespace varek::json {
namespace {

// Mends text sent in pieces of the given size.
std::string mendInPieces(std::string_view text, std::size_t pieceSize) {
  surrogateMender mender;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += pieceSize)
    out += mender.push(text.substr(at, pieceSize), false);
  out += mender.push({}, true);
  return out;
}

struct mendCase {
  std::string_view text;
  std::string_view mended;
};

const mendCase mendCases[] = {
    {R"("plain")", R"("plain")"},
    {R"("\ud83d")", R"("\ufffd")"},                          // high, then the string ends
    {R"("\udc00")", R"("\ufffd")"},                          // low with no high before it
    {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},              // a pair stays
    {R"("\uD83D\uDE00")", R"("\uD83D\uDE00")"},              // in capitals too
    {R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")"},  // two highs, then a low
    {R"("\ud83dx\ude00")", R"("\ufffdx\ufffd")"},            // split by a letter
    {R"("\ud83d\u0041")", R"("\ufffd\u0041")"},              // followed by another escape
    {R"("\ud83d\n")", R"("\ufffd\n")"},
    {R"("\\ud83d")", R"("\\ud83d")"},  // an escaped backslash, then text
    {R"("\\\ud83d")", R"("\\\ufffd")"},
    {R"("\ud7ff\ue000")", R"("\ud7ff\ue000")"},            // just outside the surrogates
    {R"({"\udbff":"\udfff"})", R"({"\ufffd":"\ufffd"})"},  // keys as well as values
    {R"("\ud83d\ude0)", R"("\ufffd\ude0)"},  // cut short: the parser's fault to report
    {R"("\u12")", R"("\u12")"},
    {R"("\uzzzz\udc00")", R"("\uzzzz\ufffd")"},
    {"\\", "\\"},
};

TEST(LoneSurrogates, AreMendedHoweverTheTextIsCut) {
  for (const auto& c : mendCases) {
    EXPECT_EQ(surrogateMender().mendWhole(c.text), c.mended) << c.text;
    for (std::size_t size = 1; size <= c.text.size(); ++size)
      EXPECT_EQ(mendInPieces(c.text, size), c.mended) << c.text << " in pieces of " << size;
  }
}

TEST(LoneSurrogates, HoldBackOnlyAnUnfinishedEscape) {
  surrogateMender mender;
  // A finished value is never held back: the first value must be seen to
  // end without waiting for bytes that may never come.
  EXPECT_EQ(mender.push(R"(["\ud83d"])", false), R"(["\ufffd"])");
  EXPECT_EQ(mender.push(R"(["a\n"])", false), R"(["a\n"])");
  EXPECT_EQ(mender.push(R"(["\ud83d\ud)", false), R"([")");
  EXPECT_EQ(mender.push(R"(e00"])", false), R"(\ud83d\ude00"])");
  EXPECT_EQ(mender.push(R"("\)", false), R"(")");
  EXPECT_EQ(mender.push({}, true), R"(\)");
}

TEST(LoneSurrogates, DocumentsWithThemAreRead) {
  const auto value = parseWhole(R"({"callsign":"A1\ud83d","unit":"\udc00B"})");
  ASSERT_TRUE(value.has_value()) << value.error().text();
  EXPECT_EQ(value->at("callsign").as_string(), "A1\uFFFD");
  EXPECT_EQ(value->at("unit").as_string(), "\uFFFDB");
  const auto first = parseFirst(R"("\ud83d\ude00" "\ud800")");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->as_string(), "\U0001F600");
}

}  // namespace
}  // namespace varek::json
