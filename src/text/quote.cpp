/*
 * Builds a quoted, printable form of UTF-8 text. quote decodes one unit at a time and either
 * copies it, puts a backslash before it, or has appendEscaped write it as a letter or as hex
 * digits.
 */
#include "text/text.hpp"
#include "text/unicode_lookup.hpp"
#include "text/utf8.hpp"

namespace varek::text {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes the highest digit first and pads with zeros: 0x85 with 4 digits gives 0085.
void appendHex(std::string& out, char32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

char controlEscape(char32_t c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      // Zero means there is no short letter; NUL itself also lands here and comes out as \x00.
      return 0;
  }
}

void appendEscaped(std::string& out, char32_t c) {
  out.push_back('\\');
  if (const char letter = controlEscape(c)) {
    out.push_back(letter);
  } else if (c < 0x80) {
    out.push_back('x');
    appendHex(out, c, 2);
  } else if (c < 0x10000) {
    out.push_back('u');
    appendHex(out, c, 4);
  } else {
    out.push_back('U');
    appendHex(out, c, 8);
  }
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    const decoded unit = decodeFront(s);
    // An invalid unit carries its raw byte as codePoint, so two digits always hold it. This test
    // must come first, or byte FF would be treated as U+00FF.
    if (!unit.valid) {
      out += "\\x";
      appendHex(out, unit.codePoint, 2);
    } else if (unit.codePoint == '"' || unit.codePoint == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(unit.codePoint));
    } else if (ucd::isPrintable(unit.codePoint)) {
      out.append(s.substr(0, unit.size));
    } else {
      appendEscaped(out, unit.codePoint);
    }
    s.remove_prefix(unit.size);
  }
  out.push_back('"');
  return out;
}

}  // namespace varek::text
