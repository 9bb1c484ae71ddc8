// What the fuzz targets share: a process end that comes back to the target, silent message
// boxes, the input as the running module, and the header walk of sfx list.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/header_reader.h"
#include "common/state.h"
#include "tests/support/running_module.h"
#include "win32/host.h"

namespace fuzzing {

struct Exited {};
[[noreturn]] inline void ThrowOnExit(UINT) {
  throw Exited{};
}
inline int Quiet(HWND, const char*, const char*, UINT type) {
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

// Makes the input the running module (a PE image or a bare archive) for the stream to open.
inline void UseModule(const uint8_t* data, size_t size, const std::string& name) {
  host::SetExitHook(ThrowOnExit);
  host::SetMessageBoxHook(Quiet);
  harness::UseModuleBytes(std::vector<uint8_t>(data, data + size), name);
}

// Every header read and every entry's data skipped; a fatal end comes back here. Each read
// takes at least four bytes and a skip never goes back, so the walk ends by itself; the
// bound only makes a regression show as a failure, not a hang.
inline void WalkHeaders() {
  try {
    OpenArchive("");
    for (int i = 0; i < 1000000 && ReadHeader(ArchiveStream); ++i) SkipEntryData();
  } catch (const Exited&) {
  }
}

}  // namespace fuzzing
