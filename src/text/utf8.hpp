#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varek::text {

// One step of UTF-8 decoding: the code point at the front of s and how many
// bytes it takes. An invalid or truncated sequence decodes as one byte with
// valid == false and that byte as codePoint (overlong forms, surrogates and
// values above U+10FFFF are invalid). An empty s decodes with size 0.
struct decoded {
  char32_t codePoint;
  std::size_t size;
  bool valid;
};

decoded decodeFront(std::string_view s);

// The code point at the back of s, split off exactly as a walk of decodeFront
// from the start of s would split it.
decoded decodeBack(std::string_view s);

// Appends the UTF-8 encoding of a valid code point; a surrogate or a value
// above U+10FFFF is written as U+FFFD.
void appendUtf8(std::string& out, char32_t c);

}  // namespace varek::text
