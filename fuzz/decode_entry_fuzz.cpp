// Arbitrary bytes as one compressed entry: the first 4 bytes give CompressedLeft (any value,
// also negative or past the data), the next 4 OriginalSize (at most 256 KiB, ten windows, or negative), the
// rest is the payload from the entry's first byte on. Output goes to /dev/null; a fatal end
// comes back here through the exit hook.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "decode/window_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

int32_t Little32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  int32_t compressedLeft = Little32(data);
  int32_t originalSize = Little32(data + 4);
  if (originalSize > 0) originalSize %= (1 << 18) + 1;

  fuzzing::UseModule(data + 8, size - 8, "ENTRY.ARJ");
  BuildCrcTable();
  ArchiveStream = OpenPayloadStream("", "rb");
  CompressedLeft = compressedLeft;
  OriginalSize = originalSize;
  RunningCrc = 0xFFFFFFFFu;
  OutputFile = CreateFileA("/dev/null", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  try {
    DecodeEntry();
  } catch (const fuzzing::Exited&) {
    // A refused code ends the process before the window is given back.
    if (DecodeWindow) GlobalFree(DecodeWindow);
    DecodeWindow = NULL;
  }
  CloseHandle(OutputFile);
  OutputFile = INVALID_HANDLE_VALUE;
  return 0;
}
