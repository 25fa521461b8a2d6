/*
 * Checks the JSON text by three ways in: appendString for a bare string, encode for values of
 * Boost.JSON, and direct calls on a writer for a record. Apart from the refused numbers, whole
 * texts are compared, so any change of escaping, key order, commas or number format shows up here.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cmath>
#include <limits>

#include "json/writer.hpp"

namespace varek::json {
namespace {

std::string quoted(std::string_view s) {
  std::string out;
  appendString(out, s);
  return out;
}

TEST(JsonWriter, EscapesStringsByTheTextRules) {
  struct row {
    std::string_view in;
    std::string_view out;
  };
  // The control-byte row states its length, 3, because a view made from the bare literal would end
  // at the leading zero byte. "a\xff" and "b" are separate literals because a hex escape swallows
  // every hex digit after it, and b is one.
  const row rows[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"quote \" and \\ backslash", R"("quote \" and \\ backslash")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a> & </a>", R"("\u003ca\u003e \u0026 \u003c/a\u003e")"},
      {"\u2028 \u2029", R"("\u2028 \u2029")"},
      {"✓\nAVAILABLE", "\"✓\\nAVAILABLE\""},
      {"é€😀", "\"é€😀\""},
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x9c", R"("\ufffd\ufffd")"},            // truncated sequence: one per byte
      {"\xc0\xaf", R"("\ufffd\ufffd")"},            // overlong slash
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate half
  };
  for (const auto& r : rows) EXPECT_EQ(quoted(r.in), r.out) << "input: " << r.in;
}

TEST(JsonWriter, SortsMapKeysByBytesAtEveryLevel) {
  // Byte order puts Z (0x5A) before c (0x63), and é last because its UTF-8 starts with 0xC3;
  // comparing bytes as signed would put it first.
  const auto v = boost::json::parse(
      R"({"payload":{"title":"x","target":0},"event":"setTitle","context":"c",
          "list":[{"b":1,"a":2}],"Z":null,"é":true,"e":false})");
  EXPECT_EQ(*encode(v), R"({"Z":null,"context":"c","e":false,"event":"setTitle",)"
                        R"("list":[{"a":2,"b":1}],"payload":{"target":0,"title":"x"},"é":true})");
}

TEST(JsonWriter, WritesNumbers) {
  // The third number is the largest int64 and the fourth the largest uint64, so neither may pass
  // through a double, which would round them.
  EXPECT_EQ(*encode(boost::json::parse("[0,-1,9223372036854775807,18446744073709551615,1.5]")),
            "[0,-1,9223372036854775807,18446744073709551615,1.5]");
}

TEST(JsonWriter, RefusesNumbersJsonCannotHold) {
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    boost::json::object o;
    o["version"] = d;
    const auto text = encode(o);
    // Stops here on success, since error() may only be read from a result that holds one.
    ASSERT_FALSE(text.has_value());
    EXPECT_NE(text.error().text().find("unsupported number"), std::string::npos);
  }
}

TEST(JsonWriter, WritesRecordFieldsInTheGivenOrder) {
  writer w;
  w.beginObject();
  w.key("z");
  w.integer(1);
  w.key("a");
  // The empty object inside tests the comma state: no comma before its closing brace, yet one
  // before "m" after it.
  w.beginObject();
  w.endObject();
  w.key("m");
  w.null();
  w.endObject();
  EXPECT_EQ(w.text(), R"({"z":1,"a":{},"m":null})");
}

}  // namespace
}  // namespace varek::json
