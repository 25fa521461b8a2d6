/*
 * Computes a SHA-1 digest over a buffer that is wholly in memory. Full 64-byte blocks are folded
 * into the five-word state straight from the input. The remainder is padded in a local buffer and
 * goes through the same folding, and the state is then written out high byte first.
 */
#include "floor_sha1.h"

#include <stdint.h>
#include <string.h>

static uint32_t rotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

static void compress(uint32_t h[5], const unsigned char* block) {
  uint32_t w[80];
  // Shifts build each word high byte first, so neither the host's byte order nor the block's
  // alignment matters.
  for (int t = 0; t < 16; ++t)
    w[t] = (uint32_t)block[4 * t] << 24 | (uint32_t)block[4 * t + 1] << 16 |
           (uint32_t)block[4 * t + 2] << 8 | (uint32_t)block[4 * t + 3];
  for (int t = 16; t < 80; ++t) w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t next = rotateLeft(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = rotateLeft(b, 30);
    b = a;
    a = next;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void floorSha1(const void* data, size_t size, unsigned char digest[20]) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  const unsigned char* bytes = data;
  size_t done = 0;
  for (; size - done >= 64; done += 64) compress(h, bytes + done);

  // The last block or two: the rest, a one bit, zeros, the length in bits.
  unsigned char tail[128] = {0};
  const size_t rest = size - done;
  memcpy(tail, bytes + done, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte length take 9 bytes: a rest of 55 just fills one block, 56 needs
  // a second.
  const size_t tailSize = rest < 56 ? 64 : 128;
  const uint64_t bits = (uint64_t)size * 8;
  // Written backwards from the last byte, which leaves the length big-endian at the block's end.
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = (unsigned char)(bits >> (8 * i));
  for (size_t at = 0; at < tailSize; at += 64) compress(h, tail + at);

  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = (unsigned char)(h[i] >> (24 - 8 * j));
}
