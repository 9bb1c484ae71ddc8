#include "archive/crc_output.h"

#include "shell/fatal.h"

uint32_t CrcTable[CrcSlices * 256];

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
}

#if !SFX_SMALL_CODE
typedef uint32_t __attribute__((may_alias, aligned(1))) UnalignedCrcWord;

static inline uint32_t Slice(uint32_t k, uint32_t word, int32_t byte) {
  return CrcTable[k * 256 + ((word >> (8 * byte)) & 0xFF)];
}
#endif

void UpdateCrc(const void* bytes, uint32_t n) {
  const uint8_t* p = (const uint8_t*)bytes;
  uint32_t crc = RunningCrc;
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
  UpdateCrc(bytes, n);
  DWORD written;
  if (!WriteFile(OutputFile, bytes, n, &written, NULL)) FatalError("Can't write file. Disk full?", NULL);
}
