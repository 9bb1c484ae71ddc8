// The input as the running module, the way the installer finds its own payload: shared by the
// tests, the fuzz targets and the benchmarks, which link different libraries, so it is inline.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/payload_stream.h"
#include "common/state.h"
#include "tests/support/installer_texts.h"
#include "win32/host.h"

namespace harness {

// Makes `bytes` (a PE image or a bare archive) the running module and ModuleInstance, with no
// payload stream open yet. The module of the previous call is freed. Unless the bytes carry
// their own, the module has the default texts of a package of 111 entries.
inline void UseModuleBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
  static HMODULE module = nullptr;
  if (module) host::FreeModule(module);
  module = host::LoadModuleBytes(bytes, name);
  host::AddModuleResource(module, 4444, 2, fixture::TextsResource(111));
  host::SetRunningModule(module);
  ModuleInstance = module;
  StreamCount = 0;
}

}  // namespace harness
