// Arbitrary bytes as one compressed entry: the first 4 bytes give CompressedLeft (any value,
// also negative or past the data), the next 4 OriginalSize (at most 256 KiB, ten windows, or negative), the
// rest is the payload from the entry's first byte on. Output goes to /dev/null; a fatal end
// comes back here through the exit hook.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "decode/window_decoder.h"
#include "shell/state.h"
#include "win32/host.h"

namespace {

struct Exited {};

[[noreturn]] void ThrowOnExit(UINT) {
  throw Exited{};
}

int Quiet(HWND, const char*, const char*, UINT) {
  return IDOK;
}

int32_t Little32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

HMODULE module = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  host::SetExitHook(ThrowOnExit);
  host::SetMessageBoxHook(Quiet);
  int32_t compressedLeft = Little32(data);
  int32_t originalSize = Little32(data + 4);
  if (originalSize > 0) originalSize %= (1 << 18) + 1;

  if (module) host::FreeModule(module);
  module = host::LoadModuleBytes(std::vector<uint8_t>(data + 8, data + size), "ENTRY.ARJ");
  host::SetRunningModule(module);
  ModuleInstance = module;
  StreamCount = 0;
  BuildCrcTable();
  ArchiveStream = OpenPayloadStream("", "rb");
  CompressedLeft = compressedLeft;
  OriginalSize = originalSize;
  RunningCrc = 0xFFFFFFFFu;
  OutputFile = CreateFileA("/dev/null", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  try {
    DecodeEntry();
  } catch (const Exited&) {
    // A refused code ends the process before the window is given back.
    if (DecodeWindow) GlobalFree(DecodeWindow);
    DecodeWindow = NULL;
  }
  CloseHandle(OutputFile);
  OutputFile = INVALID_HANDLE_VALUE;
  return 0;
}
