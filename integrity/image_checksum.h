// The PE image checksum, shared by the package builder, which writes it, and the check of a
// signed package, which must put back the value the builder wrote.
#pragma once

#include <stdint.h>

// 16-bit little-endian words added with end-around carry, an odd last byte as a word of its
// own, then the length added. The caller zeroes the checksum field first: it counts as zero.
inline uint32_t ImageChecksum(const uint8_t* bytes, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; i += 2) {
    sum += bytes[i] | (i + 1 < n ? uint32_t(bytes[i + 1]) << 8 : 0u);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return sum + n;
}
