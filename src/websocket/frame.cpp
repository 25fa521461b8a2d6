#include "websocket/frame.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace varek::websocket {

std::size_t writeFrameHeader(frameHeaderBytes& out, std::uint8_t opcode, std::uint64_t length,
                             const maskKey& key) {
  constexpr unsigned char fin = 0x80, masked = 0x80;
  std::size_t size = 0;
  out[size++] = static_cast<char>(fin | (opcode & 0x0F));
  int lengthBytes = 0;
  if (length < 126) {
    out[size++] = static_cast<char>(masked | length);
  } else if (length <= 0xFFFF) {
    out[size++] = static_cast<char>(masked | 126);
    lengthBytes = 2;
  } else {
    out[size++] = static_cast<char>(masked | 127);
    lengthBytes = 8;
  }
  for (int i = lengthBytes - 1; i >= 0; --i)
    out[size++] = static_cast<char>(length >> (8 * i) & 0xFF);
  for (std::byte b : key) out[size++] = static_cast<char>(b);
  return size;
}

namespace {

// to[i] = from[i] XOR key byte (i mod 4); to may be from.
void mask(char* to, const char* from, std::size_t size, const maskKey& key) {
  // Eight bytes at a time: the key repeats every four, so a word holds it
  // twice, in the bytes' own order whatever the machine's.
  std::uint32_t once = 0;
  std::memcpy(&once, key.data(), sizeof once);
  const std::uint64_t wordKey = std::uint64_t{once} << 32 | once;
  std::size_t i = 0;
  for (; i + sizeof wordKey <= size; i += sizeof wordKey) {
    std::uint64_t word = 0;
    std::memcpy(&word, from + i, sizeof word);
    word ^= wordKey;
    std::memcpy(to + i, &word, sizeof word);
  }
  for (; i < size; ++i) to[i] = static_cast<char>(static_cast<std::byte>(from[i]) ^ key[i % 4]);
}

}  // namespace

void applyMask(std::span<char> payload, const maskKey& key) {
  mask(payload.data(), payload.data(), payload.size(), key);
}

void appendMasked(std::string& out, std::string_view payload, const maskKey& key) {
  const std::size_t start = out.size(), end = start + payload.size();
  // The size is the one asked for, not the one handed to the callback:
  // libstdc++ 12 hands the capacity.
  out.resize_and_overwrite(end, [&](char* bytes, std::size_t) {
    mask(bytes + start, payload.data(), payload.size(), key);
    return end;
  });
}

}  // namespace varek::websocket
