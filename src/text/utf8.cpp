#include "text/utf8.hpp"

#include <algorithm>

namespace varek::text {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::size_t kMaxSequenceLength = 4;

constexpr decoded invalidByte(unsigned char byte) {
  return {byte, 1, false};
}

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The well-formed sequences: the lead byte fixes the length and narrows the
// range of the second byte, which is what rules out overlong forms,
// surrogates and code points beyond U+10FFFF.
struct leadByteRule {
  std::size_t length;
  unsigned char secondLow;
  unsigned char secondHigh;
  char32_t payloadMask;
};

constexpr leadByteRule ruleFor(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF, 0x1F};
  if (lead == 0xE0) return {3, 0xA0, 0xBF, 0x0F};
  if (lead == 0xED) return {3, 0x80, 0x9F, 0x0F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF, 0x0F};
  if (lead == 0xF0) return {4, 0x90, 0xBF, 0x07};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF, 0x07};
  if (lead == 0xF4) return {4, 0x80, 0x8F, 0x07};
  return {0, 0, 0, 0};
}

}  // namespace

decoded decodeFront(std::string_view s) {
  if (s.empty()) return {0, 0, false};
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return {lead, 1, true};

  const leadByteRule rule = ruleFor(lead);
  if (rule.length == 0 || s.size() < rule.length) return invalidByte(lead);
  const auto second = static_cast<unsigned char>(s[1]);
  if (second < rule.secondLow || second > rule.secondHigh) return invalidByte(lead);

  char32_t codePoint = lead & rule.payloadMask;
  for (std::size_t i = 1; i < rule.length; ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (!isContinuation(byte)) return invalidByte(lead);
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return {codePoint, rule.length, true};
}

// A valid sequence ending s starts at its only non-continuation byte, and a
// forward walk always stops at such a byte, so a valid decode from there is
// the unit the forward walk would produce; otherwise the last byte stands
// alone.
decoded decodeBack(std::string_view s) {
  if (s.empty()) return {0, 0, false};
  const std::size_t longest = std::min(s.size(), kMaxSequenceLength);
  for (std::size_t length = 1; length <= longest; ++length) {
    const std::size_t start = s.size() - length;
    if (isContinuation(static_cast<unsigned char>(s[start]))) continue;
    const decoded unit = decodeFront(s.substr(start));
    if (unit.valid && unit.size == length) return unit;
    break;
  }
  return invalidByte(static_cast<unsigned char>(s.back()));
}

void appendUtf8(std::string& out, char32_t c) {
  // Callers pass valid code points; anything else becomes U+FFFD rather than
  // ill-formed output.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace varek::text
