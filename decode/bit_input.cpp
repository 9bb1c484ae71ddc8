#include "decode/bit_input.h"

void StartBitInput() {
  BitBuffer = 0;
  SpareByte = 0;
  SpareBitCount = 0;
  SkipBits(16);
}

void SkipBits(int32_t n) {
  // Wider than 16 bits, so that a shift by 16 or 17 leaves nothing; cut once at the end.
  uint32_t buffer = (uint32_t)BitBuffer << n;
  while (n > SpareBitCount) {
    n -= SpareBitCount;
    buffer |= (uint32_t)SpareByte << n;
    uint8_t next = 0;
    if (CompressedLeft > 0) {
      --CompressedLeft;
      // Past the payload's end the end-of-data value -1 enters as its low 8 bits.
      next = (uint8_t)StreamGetByte(ArchiveStream);
    }
    SpareByte = next;
    SpareBitCount = 8;
  }
  SpareBitCount -= n;
  BitBuffer = (uint16_t)(buffer | (uint32_t)SpareByte >> SpareBitCount);
}
