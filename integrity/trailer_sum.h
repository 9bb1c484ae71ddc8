// The package's two integrity sums: the arithmetic of one byte, shared by the stub's check and
// the package builder so that the two can never drift apart, and the trailer words of a
// whole covered range.
#pragma once

#include <stdint.h>

enum : uint32_t {
  TrailerLength = 8,
  MinimumPackageSize = 64,
  InitialSecondSum = 0x6129F9A5u,
};

// k = 33·i³ − 342·i² + 4143·i + 3, every step modulo 2^32: past offset 1626 i³ no longer fits
// in 32 bits, and the sums are defined on the wrapped value.
inline uint32_t OffsetPolynomial(uint32_t i) {
  uint32_t i2 = i * i;
  return 33u * i2 * i - 342u * i2 + 4143u * i + 3u;
}

// Adds the byte b at offset i to both sums. The byte counts as a signed value (0x80..0xFF are
// −128..−1), and all arithmetic stays unsigned so that wrapping is defined behaviour; the
// products keep their low 32 bits exactly as a signed computation would. The polynomial is
// grouped by powers of a, which changes nothing modulo 2^32 and saves multiplications. Every
// term has a as a factor, so a zero byte adds nothing; testing for it costs more than it saves.
inline void AddByteToSums(uint32_t sums[2], uint32_t i, uint8_t b) {
  uint32_t a = b < 0x80 ? uint32_t(b) : uint32_t(b) | 0xFFFFFF00u;
  uint32_t k = OffsetPolynomial(i);
  uint32_t ak = a * k;
  // 8558551·a + 593409·a·k + 881277199·a·k² + 18197147·a²·k + 103863·a²·k² + 78·a³
  sums[0] +=
      a * (8558551u + k * (593409u + 881277199u * k)) + a * (ak * (18197147u + 103863u * k) + 78u * a * a);
  // 183948776·a + a²·k
  sums[1] += a * (183948776u + ak);
}

// Adds the n bytes from offset on, exactly as AddByteToSums one byte after the other. The tool
// gets a path that sorts the bytes by value and multiplies once per value at the end; the stub
// (SFX_SMALL_CODE) keeps the loop, whose pace is its dialog's timer.
void AddBytesToSums(uint32_t sums[2], uint32_t offset, const uint8_t* bytes, uint32_t n);

// The two trailer words for `n` covered bytes: the first sum, and the second sum XOR the
// first. A package stores them little-endian, first word first, right after the covered bytes.
void ComputeTrailerWords(const uint8_t* covered, uint32_t n, uint32_t words[2]);
