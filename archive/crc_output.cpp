#include "archive/crc_output.h"

#include "shell/fatal.h"

uint32_t RunningCrc;
uint32_t CrcTable[CrcSlices * 256];
HANDLE OutputFile;

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    CrcTable[i] = r;
  }
  // Slice k holds the remainder of byte i followed by k zero bytes, so eight bytes can be
  // folded in with eight independent look-ups instead of a chain of eight dependent ones.
  for (uint32_t i = 256; i < CrcSlices * 256; ++i)
    CrcTable[i] = (CrcTable[i - 256] >> 8) ^ CrcTable[CrcTable[i - 256] & 0xFF];
}

void UpdateCrc(const void* bytes, uint32_t n) {
  const uint8_t* p = (const uint8_t*)bytes;
  uint32_t crc = RunningCrc;
#ifndef __OPTIMIZE_SIZE__
  // Eight bytes at a time: the register's four bytes meet the first four data bytes, and each
  // of the eight looks up its remainder shifted past the bytes that follow it.
  for (; n >= 8; n -= 8) {
    uint32_t next = 0;
#pragma GCC unroll 8
    for (int32_t k = CrcSlices - 1; k >= 0; --k) {
      next ^= CrcTable[k * 256 + ((crc ^ *p++) & 0xFF)];
      crc >>= 8;
    }
    crc = next;
  }
#endif
  for (; n != 0; --n) crc = CrcTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  RunningCrc = crc;
}

void WriteOutput(const void* bytes, uint32_t n) {
  UpdateCrc(bytes, n);
  DWORD written;
  if (!WriteFile(OutputFile, bytes, n, &written, NULL)) FatalError("Can't write file. Disk full?", "");
}
