#include "archive/crc_output.h"

#include "shell/fatal.h"

uint32_t RunningCrc;
uint32_t CrcTable[256];
HANDLE OutputFile;

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    CrcTable[i] = r;
  }
}

void UpdateCrc(const void* bytes, uint32_t n) {
  const uint8_t* p = (const uint8_t*)bytes;
  uint32_t crc = RunningCrc;
  for (uint32_t i = 0; i < n; ++i) crc = CrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  RunningCrc = crc;
}

void WriteOutput(const void* bytes, uint32_t n) {
  UpdateCrc(bytes, n);
  DWORD written;
  if (!WriteFile(OutputFile, bytes, n, &written, NULL)) FatalError("Can't write file. Disk full?", "");
}
