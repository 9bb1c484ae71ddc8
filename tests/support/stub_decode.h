// Runs the stub's own DecodeEntry over compressed bytes held in memory, the way entry
// extraction calls it, and reports what it wrote and where it left the stream. Free of the
// test framework so that fuzz targets can use it too. A fatal error inside the decoder ends
// the process through the host's exit hook (tests catch it with harness::RunUntilExit).
#pragma once

#include <cstdint>
#include <vector>

namespace stubdecode {

struct Result {
  std::vector<uint8_t> bytes;  // everything WriteOutput wrote
  int32_t compressedLeft;      // CompressedLeft afterwards
  uint32_t streamPosition;     // where ArchiveStream stands afterwards
  uint32_t crc;                // complemented RunningCrc: the CRC-32 of the written bytes
};

// The payload holds `compressed` followed by `trailing` (say, the next header), so that a
// read past the entry's data would show. OriginalSize is `originalSize`.
Result Decode(const std::vector<uint8_t>& compressed, uint32_t originalSize,
              const std::vector<uint8_t>& trailing = {0xEA, 0x60, 0xA5, 0x5A});

}  // namespace stubdecode
