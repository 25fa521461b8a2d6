#include "websocket/frame.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace varek::websocket {

std::string frameHeader(std::uint8_t opcode, std::uint64_t length, const maskKey& key) {
  constexpr unsigned char fin = 0x80, masked = 0x80;
  std::string header;
  header += static_cast<char>(fin | (opcode & 0x0F));
  int lengthBytes = 0;
  if (length < 126) {
    header += static_cast<char>(masked | length);
  } else if (length <= 0xFFFF) {
    header += static_cast<char>(masked | 126);
    lengthBytes = 2;
  } else {
    header += static_cast<char>(masked | 127);
    lengthBytes = 8;
  }
  for (int i = lengthBytes - 1; i >= 0; --i) header += static_cast<char>(length >> (8 * i) & 0xFF);
  for (std::byte b : key) header += static_cast<char>(b);
  return header;
}

void applyMask(std::span<char> payload, const maskKey& key) {
  // Eight bytes at a time: the key repeats every four, so a word holds it
  // twice, in the bytes' own order whatever the machine's.
  std::array<std::byte, 8> twice{};
  for (std::size_t i = 0; i < twice.size(); ++i) twice[i] = key[i % 4];
  std::uint64_t wordKey = 0;
  std::memcpy(&wordKey, twice.data(), sizeof wordKey);
  std::size_t i = 0;
  for (; i + sizeof wordKey <= payload.size(); i += sizeof wordKey) {
    std::uint64_t word = 0;
    std::memcpy(&word, payload.data() + i, sizeof word);
    word ^= wordKey;
    std::memcpy(payload.data() + i, &word, sizeof word);
  }
  for (; i < payload.size(); ++i)
    payload[i] = static_cast<char>(static_cast<std::byte>(payload[i]) ^ key[i % 4]);
}

std::string maskedCopy(std::string_view payload, const maskKey& key) {
  std::string copy(payload);
  applyMask(copy, key);
  return copy;
}

}  // namespace varek::websocket
