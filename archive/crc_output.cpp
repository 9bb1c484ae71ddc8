#include "archive/crc_output.h"

#include "common/fatal.h"
#include "common/messages.h"

#if SFX_CRC_FOLDING
#include <immintrin.h>
#endif

uint32_t CrcTable[CrcSlices * 256];

#if SFX_CRC_FOLDING
bool CrcByFolding;

bool ProcessorCanFoldCrc() {
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
#endif

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    CrcTable[i] = r;
  }
#if !SFX_SMALL_CODE
  // Slice k holds the remainder of byte i followed by k zero bytes, so that 16 bytes can be
  // folded in with 16 independent look-ups instead of a chain of 16 dependent ones.
  for (uint32_t i = 256; i < CrcSlices * 256; ++i)
    CrcTable[i] = (CrcTable[i - 256] >> 8) ^ CrcTable[CrcTable[i - 256] & 0xFF];
#endif
#if SFX_CRC_FOLDING
  CrcByFolding = ProcessorCanFoldCrc();
#endif
}

#if !SFX_SMALL_CODE
typedef uint32_t __attribute__((may_alias, aligned(1))) UnalignedCrcWord;

static inline uint32_t Slice(uint32_t k, uint32_t word, int32_t byte) {
  return CrcTable[k * 256 + ((word >> (8 * byte)) & 0xFF)];
}
#endif

#if SFX_CRC_FOLDING
// How the folding works. A 16-byte block loaded little-endian holds, in bit e of the 128-bit
// register, the coefficient of x^(127-e) of the block's polynomial: the first byte's lowest
// bit is the highest power, as the reflected CRC reads bits. The register after a message M,
// started at 0, is M(x) * x^32 mod P, and a starting register r is the same as 0 with r added
// to the first four bytes.
//
// Carry-less multiplication of two such reflected numbers puts the product's highest power
// at bit 0 too. With a multiplier c whose bit d is the coefficient of x^(32-d) (a remainder
// R of degree below 32, reflected in 32 bits and shifted up by one: bit 0 stays clear), the
// product of a 64-bit half h (bit b: x^(63-b)) with c has the coefficient of x^(95-e) at bit
// e; read as a 128-bit block, whose bit e is x^(127-e), it is h * R * x^32. So to carry a
// half forward by D bits:
//   the first half (bits 0..63, the powers x^127..x^64) must gain x^(64+D): R = x^(D+32) mod P;
//   the second half (bits 64..127, x^63..x^0) must gain x^D:              R = x^(D-32) mod P.
// D = 512 (four blocks on) gives x^544 and x^480; D = 128 (one block on) x^160 and x^96.
//
// The last block A then stands for the message so far, and the register is A * x^32 mod P:
//   128 to 96 bits: A * x^32 = A_hi * x^96 + A_lo * x^32; A_hi times (x^96 mod P) read with
//     bit e as x^(95-e), plus A_lo moved down 64 bits, which puts A_lo * x^32 in the same
//     places: T, 96 bits.
//   96 to 64 bits: T = T_hi * x^64 + T_lo, T_hi its first 32 bits; T_hi times (x^64 mod P)
//     has bit e as x^(63-e), and T moved down 32 bits puts T_lo there too: U, 64 bits.
//   64 to 32 bits (Barrett): the quotient floor(U / P) is exactly the first 32 bits of
//     U_hi * floor(x^64 / P), U_hi the first 32 bits of U; U minus quotient times P leaves
//     the remainder in bits 32..63, which is the register. floor(x^64 / P) and P have
//     degree 32 and are reflected in 33 bits (bit 0: x^32).
// tests/archive/crc32_test.cpp derives every constant from the polynomial again.
const CrcFoldingConstants CrcFolding = {
    {0x154442BD4u, 0x1C6E41596u}, {0x1751997D0u, 0x0CCAA009Eu}, 0x163CD6124u, {0x1F7011641u, 0x1DB710641u}};

__attribute__((target("pclmul,sse4.1"))) static inline __m128i FoldOn(__m128i acc, __m128i next, __m128i k) {
  __m128i first = _mm_clmulepi64_si128(acc, k, 0x00);
  __m128i second = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

// The register after the whole 16-byte blocks of n bytes (n >= 64), from register crc.
__attribute__((target("pclmul,sse4.1"))) static uint32_t FoldCrc(uint32_t crc, const uint8_t* p, uint32_t n) {
  const __m128i* q = (const __m128i*)p;
  const __m128i by512 = _mm_loadu_si128((const __m128i*)CrcFolding.by512);
  const __m128i by128 = _mm_loadu_si128((const __m128i*)CrcFolding.by128);
  __m128i a0 = _mm_xor_si128(_mm_loadu_si128(q), _mm_cvtsi32_si128(int(crc)));
  __m128i a1 = _mm_loadu_si128(q + 1);
  __m128i a2 = _mm_loadu_si128(q + 2);
  __m128i a3 = _mm_loadu_si128(q + 3);
  // Four independent chains, so that each multiplication's latency hides behind the others.
  for (q += 4, n -= 64; n >= 64; q += 4, n -= 64) {
    a0 = FoldOn(a0, _mm_loadu_si128(q), by512);
    a1 = FoldOn(a1, _mm_loadu_si128(q + 1), by512);
    a2 = FoldOn(a2, _mm_loadu_si128(q + 2), by512);
    a3 = FoldOn(a3, _mm_loadu_si128(q + 3), by512);
  }
  // The four chains into one, each carried a block on onto the next; then the last blocks.
  __m128i a = FoldOn(FoldOn(FoldOn(a0, a1, by128), a2, by128), a3, by128);
  for (; n >= 16; ++q, n -= 16) a = FoldOn(a, _mm_loadu_si128(q), by128);

  // 128 to 96 bits (x^96 mod P is by128's second), 96 to 64, then Barrett's 64 to 32.
  const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
  __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(a, by128, 0x10), _mm_srli_si128(a, 8));
  __m128i u = _mm_xor_si128(
      _mm_clmulepi64_si128(_mm_and_si128(t, low32), _mm_cvtsi64_si128(int64_t(CrcFolding.to64)), 0x00),
      _mm_srli_si128(t, 4));
  const __m128i barrett = _mm_loadu_si128((const __m128i*)CrcFolding.barrett);
  __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(u, low32), barrett, 0x00), low32);
  __m128i remainder = _mm_xor_si128(u, _mm_clmulepi64_si128(quotient, barrett, 0x10));
  return uint32_t(_mm_extract_epi32(remainder, 1));
}
#endif

void UpdateCrc(const void* bytes, uint32_t n) {
  const uint8_t* p = (const uint8_t*)bytes;
  uint32_t crc = RunningCrc;
#if SFX_CRC_FOLDING
  if (CrcByFolding && n >= 64) {
    uint32_t blocks = n & ~15u;
    crc = FoldCrc(crc, p, blocks);
    p += blocks;
    n -= blocks;
  }
#endif
#if !SFX_SMALL_CODE
  // Sixteen bytes at a time as four little-endian words: the register meets the first, and
  // each byte looks up its remainder shifted past the bytes that follow it in the step.
  for (; n >= 16; n -= 16, p += 16) {
    uint32_t w0 = crc ^ *(const UnalignedCrcWord*)p;
    uint32_t w1 = *(const UnalignedCrcWord*)(p + 4);
    uint32_t w2 = *(const UnalignedCrcWord*)(p + 8);
    uint32_t w3 = *(const UnalignedCrcWord*)(p + 12);
    crc = Slice(15, w0, 0) ^ Slice(14, w0, 1) ^ Slice(13, w0, 2) ^ Slice(12, w0, 3) ^ Slice(11, w1, 0) ^
          Slice(10, w1, 1) ^ Slice(9, w1, 2) ^ Slice(8, w1, 3) ^ Slice(7, w2, 0) ^ Slice(6, w2, 1) ^
          Slice(5, w2, 2) ^ Slice(4, w2, 3) ^ Slice(3, w3, 0) ^ Slice(2, w3, 1) ^ Slice(1, w3, 2) ^
          Slice(0, w3, 3);
  }
#endif
  for (; n != 0; --n) crc = CrcTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  RunningCrc = crc;
}

void WriteOutput(const void* bytes, uint32_t n) {
  AnswerMessages();
  UpdateCrc(bytes, n);
  DWORD written;
  if (!WriteFile(OutputFile, bytes, n, &written, NULL)) FatalError("Can't write file. Disk full?", NULL);
}
