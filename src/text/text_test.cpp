#include "text/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>

namespace varek::text {
namespace {

using testing::PrintToString;

std::string hex(char32_t c) {
  return PrintToString(static_cast<unsigned>(c));
}

TEST(CodePointCount, CountsInvalidBytesOneEach) {
  const struct {
    std::string_view input;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"OFFICER_DOWN", 12},
      {"é✓😀", 3},  // two, three and four bytes
      {"a\xffz", 3},
      {"\xe2\x9c", 2},      // truncated three-byte sequence
      {"\xed\xa0\x80", 3},  // encoded surrogate
      {std::string_view("a\0z", 3), 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codePointCount(c.input), c.count) << PrintToString(c.input);
  }
}

TEST(FirstCodePoints, CutsOnlyBetweenCodePoints) {
  const struct {
    std::string_view input;
    std::size_t n;
    std::string_view expected;
  } cases[] = {
      {"a✓z", 1, "a"}, {"a✓z", 2, "a✓"}, {"😀", 1, "😀"},          {"😀", 0, ""},
      {"az", 5, "az"}, {"", 3, ""},      {"a\xffz", 2, "a\xff"}, {"\xe2\x9cz", 1, "\xe2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstCodePoints(c.input, c.n), c.expected) << PrintToString(c.input) << " " << c.n;
  }
}

TEST(FirstCodePoints, EveryPrefixOfMixedWidthTextIsWhole) {
  const std::string_view text = "Aé✓😀Z";
  for (std::size_t n = 0; n <= 6; ++n) {
    const std::string_view prefix = firstCodePoints(text, n);
    EXPECT_TRUE(text.starts_with(prefix));
    EXPECT_EQ(codePointCount(prefix), std::min<std::size_t>(n, 5)) << n;
    EXPECT_EQ(codePointCount(text.substr(prefix.size())), 5 - codePointCount(prefix)) << n;
  }
}

TEST(IsWhiteSpace, FollowsTheWhiteSpaceProperty) {
  const char32_t white[] = {U'\t',  U'\n',  U'\v',  U'\f',  U'\r',  U' ',   0x0085, 0x00A0,
                            0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const char32_t notWhite[] = {0x0000, 0x0008, 0x001F, U'a',    0x200B,
                               0x180E, 0x2060, 0xFEFF, 0x10FFFF};
  for (const char32_t c : white) EXPECT_TRUE(isWhiteSpace(c)) << hex(c);
  for (const char32_t c : notWhite) EXPECT_FALSE(isWhiteSpace(c)) << hex(c);
}

TEST(TrimSpace, RemovesWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"\t\nBUSY \r\n", "BUSY"},
      // U+00A0 and U+3000 in front, U+2028 and U+0085 behind; U+3000 inside stays.
      {"\u00a0\u3000a \u3000z\u2028\u0085", "a \u3000z"},
      {"\u200ba\u200b", "\u200ba\u200b"},  // zero width space is not White_Space
      {" \xff ", "\xff"},
      {" \xa0", "\xa0"},         // a lone continuation byte, not U+00A0
      {"\xc2 ", "\xc2"},         // a truncated lead byte
      {"\xc2\xc2\xa0", "\xc2"},  // invalid lead, then a real U+00A0
      {"\u3000\xe3\x80", "\xe3\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimSpace(c.input), c.expected) << PrintToString(c.input);
  }
}

TEST(SimpleFold, MapsToTheCommonOrSimpleFolding) {
  const struct {
    char32_t c;
    char32_t folded;
  } cases[] = {
      {U'A', U'a'},
      {U'a', U'a'},
      {U'1', U'1'},
      {U'ſ', U's'},
      {0x212A, U'k'},  // KELVIN SIGN
      {U'Å', U'å'},
      {0x212B, U'å'},  // ANGSTROM SIGN
      {U'Σ', U'σ'},
      {U'ς', U'σ'},
      {U'Ā', U'ā'},  // upper and lower case alternate in this
                     // block
      {U'ā', U'ā'},
      {U'Į', U'į'},
      {U'ẞ', U'ß'},  // status S
      {U'ß', U'ß'},  // full folding only
      {U'İ', U'İ'},  // Turkic and full folding only
      {U'𐐀', U'𐐨'},
      {0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(simpleFold(c.c), c.folded) << hex(c.c);
  }
}

TEST(EqualFold, ComparesCodePointsAfterSimpleFolding) {
  const struct {
    std::string_view a;
    std::string_view b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"OFFICER_DOWN", "officer_down", true},
      {"ſ", "s", true},
      {"ſ", "S", true},
      {"\u212a", "k", true},  // KELVIN SIGN
      {"\u212a", "K", true},
      {"ΣΑΣ", "σας", true},
      {"straße", "STRASSE", false},  // ß becomes "ss" only under full folding
      {"a", "b", false},
      {"a", "ab", false},
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},
      {"\xff", "ÿ", false},  // byte FF is not U+00FF
      {"\xc3", "Ã", false},  // a truncated lead is not the whole sequence
      {"x\xe2\x9c", "X\xe2\x9c", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.equal) << PrintToString(c.a) << " vs " << PrintToString(c.b);
    EXPECT_EQ(equalFold(c.b, c.a), c.equal) << PrintToString(c.b) << " vs " << PrintToString(c.a);
  }
}

TEST(CaseMapping, UsesSimpleOneToOneMappings) {
  const struct {
    std::string_view input;
    std::string_view upper;
    std::string_view lower;
  } cases[] = {
      {"Officer_Down 10-4", "OFFICER_DOWN 10-4", "officer_down 10-4"},
      {"straße", "STRAßE", "straße"},  // ß has no simple upper-case mapping
      {"é", "É", "é"},
      {"σς", "ΣΣ", "σς"},
      {"ĀāĂă", "ĀĀĂĂ", "āāăă"},
      {"ǅ", "Ǆ", "ǆ"},  // title case
      {"İ", "İ", "i"},
      {"ı", "I", "ı"},
      {"ȿ", "Ȿ", "ȿ"},            // the upper case takes one byte more
      {"\u212a", "\u212a", "k"},  // KELVIN SIGN
      {"𐐨", "𐐀", "𐐨"},
      {"a\xffz\xe2\x9c", "A\xffZ\xe2\x9c", "a\xffz\xe2\x9c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUpper(c.input), c.upper) << PrintToString(c.input);
    EXPECT_EQ(toLower(c.input), c.lower) << PrintToString(c.input);
  }
}

TEST(Quote, EscapesOnlyWhatIsNotPrintable) {
  const struct {
    std::string_view input;
    std::string_view quoted;
  } cases[] = {
      {"", R"("")"},
      {"✓\nAVAILABLE", R"("✓\nAVAILABLE")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\0", 1), R"("\x00")"},
      {"\x01", R"("\x01")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"\x7f", R"("\x7f")"},
      {"\xff", R"("\xff")"},
      {"\xe2\x9c", R"("\xe2\x9c")"},  // truncated: each byte on its own
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\u0085", R"("\u0085")"},             // C1 control
      {"\u00a0", R"("\u00a0")"},             // space separator other than U+0020
      {"\u00ad", R"("\u00ad")"},             // soft hyphen, a format character
      {"\u2028", R"("\u2028")"},             // line separator
      {"\ufffd", "\"\ufffd\""},              // a real U+FFFD is printable
      {"e\u0301 中 😀", "\"e\u0301 中 😀\""},  // combining mark, ideograph, emoji
      {"\U000e0001", R"("\U000e0001")"},     // language tag, a format character
      {"\U0010ffff", R"("\U0010ffff")"},     // unassigned
      {"\ue000", R"("\ue000")"},             // private use
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote(c.input), c.quoted) << PrintToString(c.input);
  }
}

TEST(KeepOnOneLine, WritesLineBreaksOutAndKeepsTheRest) {
  const struct {
    std::string_view in, out;
  } rows[] = {
      {"Unit is not assigned", "Unit is not assigned"},
      {"first\nsecond", "first\\nsecond"},
      {"windows\r\n", "windows\\r\\n"},
      {"\n\n", "\\n\\n"},
      {"tab\tand ✓ and \\n kept", "tab\tand ✓ and \\n kept"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(keepOnOneLine(r.in), r.out) << r.in;
}

}  // namespace
}  // namespace varek::text
