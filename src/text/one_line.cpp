/*
 * Spells out line breaks byte by byte; bytes inside multi-byte UTF-8 characters never equal either
 * one.
 */
#include "text/text.hpp"

namespace varek::text {

std::string keepOnOneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

}  // namespace varek::text
