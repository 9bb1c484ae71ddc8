// The running module: a package file (PE32 with its resources) or a bare archive, in memory.
#include <errno.h>
#include <string.h>

#include <map>
#include <memory>
#include <utility>

#include "win32/host.h"
#include "win32/host_fs.h"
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
  // Resources the host adds, found when the module's own bytes hold none of that type and id.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> added;
};

void host::AddModuleResource(HMODULE module, uint16_t type, uint16_t id, std::vector<uint8_t> bytes) {
  module->added[{type, id}] = std::move(bytes);
}

void host::RemoveModuleResources(HMODULE module) {
  module->added.clear();
}

namespace {
HMODULE runningModule = nullptr;
// The stub's positions and sizes are signed 32-bit: a module of 2 GiB or more cannot be read.
constexpr uint64_t ModuleSizeLimit = uint64_t(1) << 31;
}  // namespace

HMODULE host::LoadModuleBytes(std::vector<uint8_t> bytes, const std::string& path) {
  auto* module = new HostModule;
  module->bytes = std::move(bytes);
  module->path = path;
  module->pe = standin::LooksLikePe(module->bytes);
  return module;
}

HMODULE host::LoadModuleFile(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadRegularFile(path, ModuleSizeLimit, &bytes, &why)) {
    if (error) *error = path + ": " + why;
    return nullptr;
  }
  return LoadModuleBytes(std::move(bytes), path);
}

bool host::ReadRegularFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                           std::string* error) {
  // Not blocking on the open: a FIFO would otherwise hold the caller before it can be refused.
  int fd = hostfs::Open(path, hostfs::ForRead | hostfs::NoBlock);
  if (fd < 0) {
    *error = std::string("cannot open: ") + strerror(errno);
    return false;
  }
  hostfs::Status st;
  bool ok = false;
  if (hostfs::StatusOfOpen(fd, &st) != 0) {
    *error = std::string("cannot read: ") + strerror(errno);
  } else if (st.kind == hostfs::Kind::Directory) {
    *error = "cannot open: it is a directory";
  } else if (st.kind != hostfs::Kind::Regular) {
    *error = "cannot open: not a regular file (a device, FIFO or socket is not read)";
  } else if (st.size >= limit) {
    *error = "cannot be checked or read: too large (" + std::to_string(st.size) + " bytes, the limit is " +
             std::to_string(limit - 1) + ")";
  } else {
    // Bounded by the size the file had when opened: a file that grows meanwhile is read as it was.
    bytes->assign(size_t(st.size), 0);
    size_t done = 0;
    while (done < bytes->size()) {
      int64_t n = hostfs::Read(fd, bytes->data() + done, bytes->size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    if (done == bytes->size()) {
      ok = true;
    } else {
      *error = "cannot read: the file ended early or could not be read";
    }
  }
  hostfs::Close(fd);
  return ok;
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

// The one system library the installer loads itself: shell32, for its elevating start.
static HostModule shell32;

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  std::string n = name ? name : "";
  for (char& c : n) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (n == "shell32.dll" || n == "shell32") return &shell32;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return NULL;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == &shell32 && name && std::string(name) == "ShellExecuteExW")
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(&ShellExecuteExW));
  SetLastError(ERROR_PROC_NOT_FOUND);  // no other system libraries to look into here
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
  const uint8_t* data = nullptr;
  auto added = module->added.find({kind, id});
  if (module->pe && standin::FindPeResource(module->bytes, kind, id, &span)) {
    data = module->bytes.data() + span.offset;
  } else if (!module->pe && kind == 4444 && id == 1) {
    // A bare archive stands for its own payload: the whole file is resource 4444/1.
    data = module->bytes.data();
    span = {0, DWORD(module->bytes.size())};
  } else if (added != module->added.end()) {
    data = added->second.data();
    span = {0, DWORD(added->second.size())};
  } else {
    SetLastError(module->pe ? 1814 : 1813);  // ERROR_RESOURCE_NAME_NOT_FOUND, _TYPE_NOT_FOUND
    return NULL;
  }
  auto resource = std::make_unique<HostResource>();
  resource->data = data;
  resource->size = span.size;
  module->found.push_back(std::move(resource));
  return module->found.back().get();
}

// As on 32-bit Windows, the loaded resource is its first byte's address, which LockResource
// hands back unchanged: callers may skip it.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  return resource ? const_cast<uint8_t*>(resource->data) : NULL;
}

LPVOID WINAPI LockResource(HGLOBAL data) {
  return data;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  return resource ? resource->size : 0;
}
