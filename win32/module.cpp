// The running module: a package file (PE32 with its resources) or a bare archive, in memory.
#include <errno.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "win32/host.h"
#include "win32/internal.h"
#include "win32/pe_resources.h"

struct HostResource {
  const uint8_t* data;
  DWORD size;
};

struct HostModule {
  std::vector<uint8_t> bytes;
  std::string path;
  bool pe = false;
  std::vector<std::unique_ptr<HostResource>> found;  // handed out by FindResourceA
};

namespace {
HMODULE runningModule = nullptr;
}

HMODULE host::LoadModuleBytes(std::vector<uint8_t> bytes, const std::string& path) {
  auto* module = new HostModule;
  module->bytes = std::move(bytes);
  module->path = path;
  module->pe = standin::LooksLikePe(module->bytes);
  return module;
}

HMODULE host::LoadModuleFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path + ": " + strerror(errno);
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  return LoadModuleBytes(std::move(bytes), path);
}

void host::SetRunningModule(HMODULE module) {
  runningModule = module;
}

void host::FreeModule(HMODULE module) {
  if (module == runningModule) runningModule = nullptr;
  delete module;
}

bool host::ModuleIsPe(HMODULE module) {
  return module && module->pe;
}
const std::vector<uint8_t>& host::ModuleBytes(HMODULE module) {
  return module->bytes;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (name == NULL) return runningModule;
  SetLastError(126);  // ERROR_MOD_NOT_FOUND: the stand-in has no other modules
  return NULL;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
  if (!module) module = runningModule;
  if (!module || size == 0) return 0;
  const std::string& name = module->path;
  if (name.size() + 1 > size) {  // cut, NUL-terminated, as Windows XP and later do
    memcpy(path, name.data(), size - 1);
    path[size - 1] = 0;
    SetLastError(122);  // ERROR_INSUFFICIENT_BUFFER
    return size;
  }
  memcpy(path, name.c_str(), name.size() + 1);
  return DWORD(name.size());
}

FARPROC WINAPI GetProcAddress(HMODULE, LPCSTR) {
  SetLastError(127);  // ERROR_PROC_NOT_FOUND: no system libraries to look into here
  return NULL;
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!module) module = runningModule;
  if (!module || !IS_INTRESOURCE(name) || !IS_INTRESOURCE(type)) {
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return NULL;
  }
  uint16_t id = uint16_t(uintptr_t(name)), kind = uint16_t(uintptr_t(type));
  standin::PeResourceSpan span{};
  if (module->pe) {
    if (!standin::FindPeResource(module->bytes, kind, id, &span)) {
      SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
      return NULL;
    }
  } else if (kind == 4444 && id == 1) {
    // A bare archive stands for its own payload: the whole file is resource 4444/1.
    span = {0, DWORD(module->bytes.size())};
  } else {
    SetLastError(1813);
    return NULL;
  }
  auto resource = std::make_unique<HostResource>();
  resource->data = module->bytes.data() + span.offset;
  resource->size = span.size;
  module->found.push_back(std::move(resource));
  return module->found.back().get();
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  return resource;
}

LPVOID WINAPI LockResource(HGLOBAL data) {
  if (!data) return NULL;
  return const_cast<uint8_t*>(static_cast<HostResource*>(data)->data);
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  return resource ? resource->size : 0;
}
