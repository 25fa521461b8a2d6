#include "json/lone_surrogates.hpp"

#include <cstring>
#include <optional>
#include <vector>

namespace varek::json {
namespace {

constexpr std::size_t escapeSize = 6;  // \uXXXX

std::optional<unsigned> hexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The code unit of the \u escape at text[at], if one stands there whole.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at) {
  if (text.size() - at < escapeSize || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + escapeSize; ++i) {
    const auto digit = hexValue(text[i]);
    if (!digit) return std::nullopt;
    unit = unit << 4 | *digit;
  }
  return unit;
}

bool isHigh(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether the bytes at hand after a high surrogate's escape may still turn
// out to be the escape of its low partner: "\u", then D, then C to F.
bool mayBeLowEscape(std::string_view after) {
  static constexpr std::string_view shape[] = {"\\", "u", "dD", "cdefCDEF"};
  for (std::size_t i = 0; i < after.size() && i < escapeSize; ++i) {
    const bool fits =
        i < 4 ? shape[i].find(after[i]) != std::string_view::npos : hexValue(after[i]).has_value();
    if (!fits) return false;
  }
  return true;
}

struct scan {
  std::size_t settled;            // bytes that no later piece can change
  std::vector<std::size_t> lone;  // where each lone surrogate escape begins
};

// Backslashes are taken in pairs with the byte after them, so an escaped
// backslash followed by "ud83d" is text, not an escape. Outside strings a
// backslash is a syntax error whatever follows it, so strings need no
// tracking of their own. Only an escape still unfinished at the end of the
// piece is held back; such an escape cannot end a value, so holding it
// never delays the end of the first value.
scan findLoneSurrogates(std::string_view text, bool last) {
  scan s{text.size(), {}};
  const auto holdFrom = [&](std::size_t at) {
    if (!last) s.settled = at;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const void* found = std::memchr(text.data() + i, '\\', text.size() - i);
    if (!found) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    const std::size_t left = text.size() - at;
    if (left < 2) {
      holdFrom(at);
      break;
    }
    if (text[at + 1] != 'u') {
      i = at + 2;
      continue;
    }
    if (left < escapeSize) {
      holdFrom(at);
      break;
    }
    const auto unit = escapedUnit(text, at);
    if (!unit) {
      i = at + 2;  // malformed: the parser reports it
      continue;
    }
    i = at + escapeSize;
    if (isLow(*unit)) {
      s.lone.push_back(at);
    } else if (isHigh(*unit)) {
      const std::string_view after = text.substr(i);
      if (!mayBeLowEscape(after)) {
        s.lone.push_back(at);
      } else if (after.size() >= escapeSize) {
        i += escapeSize;
      } else if (!last) {
        holdFrom(at);
        break;
      } else {
        s.lone.push_back(at);
      }
    }
  }
  return s;
}

}  // namespace

std::string_view surrogateMender::push(std::string_view piece, bool last) {
  std::string_view text = piece;
  if (!held_.empty()) {
    joined_.assign(held_).append(piece);
    held_.clear();
    text = joined_;
  }
  const scan s = findLoneSurrogates(text, last);
  held_.assign(text.substr(s.settled));
  if (s.lone.empty()) return text.substr(0, s.settled);
  mended_.assign(text.substr(0, s.settled));
  for (const std::size_t at : s.lone) mended_.replace(at, escapeSize, "\\ufffd");
  return mended_;
}

}  // namespace varek::json
