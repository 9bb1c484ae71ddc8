// Arbitrary bytes as the payload: the archive search, then every header read and every
// entry's data skipped, the way sfx list walks a package. A fatal end comes back here.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/header_reader.h"
#include "shell/state.h"
#include "win32/host.h"

namespace {

struct Exited {};
[[noreturn]] void ThrowOnExit(UINT) { throw Exited{}; }
int Quiet(HWND, const char*, const char*, UINT) { return IDOK; }
HMODULE module = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::SetExitHook(ThrowOnExit);
  host::SetMessageBoxHook(Quiet);
  if (module) host::FreeModule(module);
  module = host::LoadModuleBytes(std::vector<uint8_t>(data, data + size), "PAYLOAD.ARJ");
  host::SetRunningModule(module);
  ModuleInstance = module;
  StreamCount = 0;
  try {
    OpenArchive("");
    // Every header read takes at least four bytes and a skip never goes back, so the walk
    // ends by itself; the bound only makes a regression show as a failure, not a hang.
    for (int i = 0; i < 1000000 && ReadHeader(ArchiveStream); ++i) SkipEntryData();
  } catch (const Exited&) {
  }
  return 0;
}
