// Files and directories over the host's file system (win32/host_fs.h), as the Win32 calls
// behave for the cases the stub uses.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <cstdlib>
#include <cstring>

#include "win32/host.h"
#include "win32/host_fs.h"
#include "win32/internal.h"

namespace standin {

// Thread-local, as Win32 keeps a last error per thread.
static thread_local DWORD lastError = 0;

// Any errno not listed maps to ERROR_ACCESS_DENIED; EDQUOT joins the disk-full group only where
// the platform defines it.
void SetLastErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: lastError = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: lastError = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EISDIR: lastError = ERROR_ACCESS_DENIED; break;
    case EEXIST: lastError = ERROR_ALREADY_EXISTS; break;
    case ENOTEMPTY: lastError = ERROR_DIR_NOT_EMPTY; break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: lastError = ERROR_DISK_FULL; break;
    case ELOOP: lastError = ERROR_CANT_RESOLVE_FILENAME; break;
    case EBADF: lastError = ERROR_INVALID_HANDLE; break;
    case ENOMEM: lastError = ERROR_NOT_ENOUGH_MEMORY; break;
    default: lastError = ERROR_ACCESS_DENIED; break;
  }
}

// NULL and INVALID_HANDLE_VALUE are rejected before the record is read; a handle of another kind
// also yields null, which callers report as ERROR_INVALID_HANDLE.
Handle* AsHandle(HANDLE h, HandleKind kind) {
  if (h == NULL || h == INVALID_HANDLE_VALUE) return nullptr;
  auto* handle = static_cast<Handle*>(h);
  return handle->kind == kind ? handle : nullptr;
}

// A null name becomes an empty path, which callers treat as not found; each backslash becomes the
// host separator.
std::string HostPath(LPCSTR name) {
  std::string path = name ? name : "";
  for (char& c : path)
    if (c == '\\') c = hostfs::Separator();
  return path;
}

static bool refuseSymlinks = true;
bool RefusesSymlinks() {
  return refuseSymlinks;
}
void SetRefuseSymlinksFlag(bool refuse) {
  refuseSymlinks = refuse;
}

// A planted symbolic link at the final component is never followed or acted on.
static bool IsRefusedLink(const std::string& path) {
  hostfs::Status st;
  // The status is read without following links, and a path that does not exist is not refused
  // here, so the call that follows reports its own error.
  if (!refuseSymlinks || hostfs::StatusOf(path, false, &st) != 0) return false;
  if (st.kind == hostfs::Kind::Link) {
    lastError = ERROR_CANT_RESOLVE_FILENAME;
    return true;
  }
  return false;
}

}  // namespace standin

using namespace standin;

DWORD WINAPI GetLastError(void) {
  return lastError;
}
void WINAPI SetLastError(DWORD code) {
  lastError = code;
}

static bool discardOutput = false;
void host::SetDiscardOutput(bool discard) {
  discardOutput = discard;
}
bool host::DiscardsOutput() {
  return discardOutput;
}

HANDLE host::OpenBytes(const uint8_t* bytes, size_t size) {
  // A non-null bytes pointer is what marks a memory handle, so for zero bytes it points at a
  // static byte instead of null.
  auto* handle = new Handle{HandleKind::File};
  // A handle must tell memory from a file even over no bytes at all.
  static const uint8_t none = 0;
  handle->bytes = size ? bytes : &none;
  handle->size = size;
  return handle;
}

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                          HANDLE) {
  std::string path = HostPath(name);
  if (path.empty()) {
    lastError = ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  // Only opens without read access are discarded: the open-existing dispositions then report
  // ERROR_FILE_NOT_FOUND, so existence checks fail, and any other disposition gets a sink that
  // accepts every write.
  if (discardOutput && !(access & GENERIC_READ)) {
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      lastError = ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    auto* sink = new Handle{HandleKind::File};
    sink->discard = true;
    lastError = 0;
    return sink;
  }
  // The link check comes first because the directory test below follows links.
  if (IsRefusedLink(path)) return INVALID_HANDLE_VALUE;
  hostfs::Status st;
  if (hostfs::StatusOf(path, true, &st) == 0 && st.kind == hostfs::Kind::Directory) {
    // Opening a directory needs FILE_FLAG_BACKUP_SEMANTICS, which the stub never passes.
    lastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  // Access 0 asks for existence and attributes only.
  unsigned flags = (refuseSymlinks ? hostfs::NoFollow : 0) | ((access & GENERIC_READ) ? hostfs::ForRead : 0) |
                   ((access & GENERIC_WRITE) ? hostfs::ForWrite : 0);
  switch (disposition) {
    case CREATE_NEW: flags |= hostfs::Create | hostfs::Exclusive; break;
    case CREATE_ALWAYS: flags |= hostfs::Create | hostfs::Truncate; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= hostfs::Create; break;
    case TRUNCATE_EXISTING: flags |= hostfs::Truncate; break;
    // Any other disposition fails before a descriptor is opened.
    default: lastError = ERROR_INVALID_PARAMETER; return INVALID_HANDLE_VALUE;
  }
  // Whether the file existed is read before Open, which may create it; reading it afterwards would
  // always say yes.
  bool existed = hostfs::StatusOf(path, false, &st) == 0;
  int fd = hostfs::Open(path, flags);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  auto* handle = new Handle{HandleKind::File};
  handle->fd = fd;
  // Win32 reports an already existing file on the dispositions that may create one.
  lastError =
      (existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS)) ? ERROR_ALREADY_EXISTS : 0;
  return handle;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
  Handle* h = AsHandle(file, HandleKind::File);
  // Cleared first so the count is defined on every failure path.
  if (done) *done = 0;
  if (!h) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  if (h->bytes) {
    // A position past the end, which SetFilePointer allows, reads zero bytes and still succeeds.
    uint64_t left = h->position < h->size ? h->size - h->position : 0;
    DWORD n = left < count ? DWORD(left) : count;
    if (n) std::memcpy(buffer, h->bytes + h->position, n);
    h->position += n;
    if (done) *done = n;
    return TRUE;
  }
  DWORD total = 0;
  // The host read may return fewer bytes than asked, so the loop keeps reading until the count is
  // met or end of file.
  while (total < count) {
    int64_t n = hostfs::Read(h->fd, static_cast<char*>(buffer) + total, count - total);
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      if (done) *done = total;
      return FALSE;
    }
    if (n == 0) break;  // end of file: success with a short count
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  return TRUE;
}

static host::WriteHook writeHook = nullptr;
void host::SetWriteHook(WriteHook hook) {
  writeHook = hook;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
  Handle* h = AsHandle(file, HandleKind::File);
  if (done) *done = 0;
  if (!h) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // The hook sees every write to a valid handle, sink and memory handles included, before anything
  // is written; a refusal fails the whole write as disk full with a count of 0.
  if (writeHook && !writeHook(file, buffer, count)) {
    lastError = ERROR_DISK_FULL;
    return FALSE;
  }
  if (h->discard) {
    if (done) *done = count;
    return TRUE;
  }
  // Memory handles are read-only.
  if (h->bytes) {
    lastError = ERROR_ACCESS_DENIED;
    return FALSE;
  }
  DWORD total = 0;
  while (total < count) {
    int64_t n = hostfs::Write(h->fd, static_cast<const char*>(buffer) + total, count - total);
    // A write that takes no bytes counts as a full disk, which also ends the loop instead of
    // spinning.
    if (n <= 0) {
      SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
      if (done) *done = total;
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  Handle* h = AsHandle(file, HandleKind::File);
  if (!h) {
    lastError = ERROR_INVALID_HANDLE;
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part, the offset is high << 32 joined with the low part read unsigned (high 1, low
  // 0 gives 4294967296); without one, the low part is a signed 32-bit distance.
  int64_t offset = distanceHigh ? (int64_t(*distanceHigh) << 32) | uint32_t(distance) : distance;
  int whence = method == FILE_BEGIN     ? SEEK_SET
               : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END     ? SEEK_END
                                        : -1;
  if (whence < 0) {
    lastError = ERROR_INVALID_PARAMETER;
    return INVALID_SET_FILE_POINTER;
  }
  if (h->bytes) {
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(h->position) : int64_t(h->size);
    // Seeking before the start fails; seeking past the end is allowed.
    if (offset < -base) {
      lastError = ERROR_INVALID_PARAMETER;
      return INVALID_SET_FILE_POINTER;
    }
    h->position = uint64_t(base + offset);
    if (distanceHigh) *distanceHigh = LONG(h->position >> 32);
    lastError = 0;
    // Only the low DWORD is returned; a position whose low part equals INVALID_SET_FILE_POINTER is
    // told apart from a failure only by last error 0.
    return DWORD(h->position);
  }
  int64_t at = hostfs::Seek(h->fd, offset, whence);
  if (at < 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = LONG(uint64_t(at) >> 32);
  lastError = 0;
  return DWORD(uint64_t(at));
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
  Handle* h = AsHandle(file, HandleKind::File);
  if (!h) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // A sink keeps no bytes, so there is nothing to cut.
  if (h->discard) return TRUE;
  if (hostfs::TruncateHere(h->fd) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  Handle* h = AsHandle(file, HandleKind::File);
  if (h && h->bytes) {
    if (sizeHigh) *sizeHigh = DWORD(h->size >> 32);
    lastError = 0;
    return DWORD(h->size);
  }
  hostfs::Status st;
  if (!h || hostfs::StatusOfOpen(h->fd, &st) != 0) {
    // A valid handle whose status cannot be read reports ERROR_ACCESS_DENIED; a bad handle reports
    // ERROR_INVALID_HANDLE.
    lastError = h ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
    return INVALID_FILE_SIZE;
  }
  uint64_t size = st.size;
  if (sizeHigh) *sizeHigh = DWORD(size >> 32);
  lastError = 0;
  return DWORD(size);
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  if (handle == NULL || handle == INVALID_HANDLE_VALUE) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // Any handle kind is accepted; the descriptor is closed only when one was opened, and a memory
  // handle's bytes stay the caller's.
  auto* h = static_cast<Handle*>(handle);
  if (h->fd >= 0) hostfs::Close(h->fd);
  delete h;
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
  std::string path = HostPath(name);
  hostfs::Status st;
  // With output discarded every delete reports not found; the status read without following links
  // means a dangling link still counts as existing.
  if (discardOutput || path.empty() || hostfs::StatusOf(path, false, &st) != 0) {
    lastError = ERROR_FILE_NOT_FOUND;
    return FALSE;
  }
  if (IsRefusedLink(path)) return FALSE;
  // Directories are refused, as DeleteFileA does on Windows.
  if (st.kind == hostfs::Kind::Directory) {
    lastError = ERROR_ACCESS_DENIED;
    return FALSE;
  }
  if (hostfs::Remove(path) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

static std::optional<std::string> tempPathOverride;
void host::SetTempPath(std::optional<std::string> path) {
  tempPathOverride = std::move(path);
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  if (tempPathOverride) {
    const std::string& path = *tempPathOverride;
    if (path.empty()) {
      lastError = ERROR_PATH_NOT_FOUND;
      return 0;
    }
    // The override is reported exactly, with no separator added; a buffer too small gets the size
    // needed with its NUL, e.g. 6 for "/tmp/" when size is 5.
    if (path.size() + 1 > size) return DWORD(path.size() + 1);
    memcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
  }
  const char* base = getenv("TMP");
  // Empty variables are skipped as if unset, and /tmp is the last fallback.
  if (!base || !*base) base = getenv("TEMP");
  if (!base || !*base) base = getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  std::string path = base;
  // A trailing separator is added so the result can be joined with a file name directly.
  if (path.back() != '/' && path.back() != hostfs::Separator()) path += hostfs::Separator();
  if (path.size() + 1 > size) return DWORD(path.size() + 1);  // required size, NUL included
  memcpy(buffer, path.c_str(), path.size() + 1);
  // On success the length is returned without the NUL.
  return DWORD(path.size());
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::string p = HostPath(path);
  if (hostfs::MakeDirectory(p) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
  std::string p = HostPath(path);
  if (p.empty() || hostfs::ChangeDirectory(p) != 0) {
    // An empty path reports ERROR_FILE_NOT_FOUND through the errno mapping.
    SetLastErrorFromErrno(p.empty() ? ENOENT : errno);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string here = hostfs::CurrentDirectory();
  if (here.empty()) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  size_t n = here.size();
  // Same size convention as GetTempPathA: the needed size with NUL when too small, else the length
  // without it.
  if (n + 1 > size) return DWORD(n + 1);
  memcpy(buffer, here.c_str(), n + 1);
  return DWORD(n);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
  std::string p = HostPath(path);
  if (p.empty()) {
    lastError = ERROR_PATH_NOT_FOUND;
    return FALSE;
  }
  if (IsRefusedLink(p)) return FALSE;
  // Only an empty directory is removed; a non-empty one maps ENOTEMPTY to ERROR_DIR_NOT_EMPTY.
  if (hostfs::RemoveEmptyDirectory(p) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}
