/*
 * Counts and cuts UTF-8 text by stepping over it one decoded unit at a time.
 */
#include "text/text.hpp"
#include "text/utf8.hpp"

namespace varek::text {

std::size_t codePointCount(std::string_view s) {
  std::size_t count = 0;
  while (!s.empty()) {
    s.remove_prefix(decodeFront(s).size);
    ++count;
  }
  return count;
}

std::string_view firstCodePoints(std::string_view s, std::size_t n) {
  std::size_t end = 0;
  // For "a✓z" and n = 2, end goes from 0 to 1 to 4.
  for (std::size_t taken = 0; taken < n && end < s.size(); ++taken) {
    end += decodeFront(s.substr(end)).size;
  }
  return s.substr(0, end);
}

}  // namespace varek::text
