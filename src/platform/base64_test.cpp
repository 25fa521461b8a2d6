/*
 * Compares base64Encode with known texts, for inputs that end on a whole group and those that need
 * one or two padding characters.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/base64.hpp"

namespace varek::platform {
namespace {

std::string encode(std::string_view s) {
  return base64Encode(std::as_bytes(std::span(s)));
}

TEST(Base64, MatchesTheRfc4648Vectors) {
  struct row {
    std::string_view in;
    std::string_view out;
  };
  const row rows[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& r : rows) EXPECT_EQ(encode(r.in), r.out) << "input: " << r.in;
}

TEST(Base64, UsesTheWholeStandardAlphabetIncludingPlusAndSlash) {
  // 0xFB 0xFF 0xBF splits into the sixes 62 63 62 63; every byte value takes part.
  EXPECT_EQ(encode("\xfb\xff\xbf"), "+/+/");
  // These bytes split into the sixes 0 to 7, so a wrong shift or order shows at once. The length
  // is given because the first byte is zero.
  EXPECT_EQ(encode(std::string_view("\x00\x10\x83\x10\x51\x87", 6)), "ABCDEFGH");
}

}  // namespace
}  // namespace varek::platform
