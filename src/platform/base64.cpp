/*
 * Turns each three bytes into four characters by packing them into a 24-bit group and reading it
 * six bits at a time, then pads what is left over.
 */
#include "platform/base64.hpp"

#include <cstdint>

namespace varek::platform {

std::string base64Encode(std::span<const std::byte> data) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t group = std::to_integer<std::uint32_t>(data[i]) << 16 |
                                std::to_integer<std::uint32_t>(data[i + 1]) << 8 |
                                std::to_integer<std::uint32_t>(data[i + 2]);
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += alphabet[group >> 6 & 63];
    out += alphabet[group & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: "f" (0x66) gives the sixes 25 and 32, hence "Zg==".
    std::uint32_t group = std::to_integer<std::uint32_t>(data[i]) << 16;
    if (rest == 2) group |= std::to_integer<std::uint32_t>(data[i + 1]) << 8;
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += rest == 2 ? alphabet[group >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace varek::platform
