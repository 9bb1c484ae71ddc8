// The host's file system, clock and console over the Win32 API, for sfx.exe. Paths go to the
// wide-character calls, made absolute and given the \\?\ prefix, so that neither the code
// page nor the 260-character limit decides which files can be named. Descriptors are the C
// run-time's, each over the HANDLE the file was opened with, in binary mode.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cerrno>
#include <cstring>

#include "win32/host_fs.h"

namespace hostfs {

namespace {

constexpr int64_t TicksPerSecond = 10000000;
constexpr int64_t TicksFrom1601To1970 = 116444736000000000LL;

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    default: return EIO;
  }
}

int Fail(DWORD error) {
  errno = ErrnoOf(error);
  return -1;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return L"";
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const wchar_t* text, size_t length) {
  if (length == 0) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, int(length), narrow.data(), n, nullptr, nullptr);
  return narrow;
}

std::wstring Absolute(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return L"";
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return L"";
  full.resize(n);
  return full;
}

// The absolute path (either separator, "." and ".." resolved against the current directory)
// with the prefix that lifts the length limit. The last component of a path that has a
// directory is taken as written, as Windows 11 does: "DIR\AUX" or "DIR\a." is the file
// listed under that name, not the AUX device or "a". A bare device name (NUL) stays the
// device. Empty for a path that is empty or not UTF-8.
std::wstring FullPath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (wide.empty()) return L"";
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  std::wstring full;
  size_t cut = wide.find_last_of(L"\\/");
  std::wstring last = cut == std::wstring::npos ? L"" : wide.substr(cut + 1);
  if (!last.empty() && last != L"." && last != L"..") {
    full = Absolute(wide.substr(0, cut + 1));
    if (full.empty()) return L"";
    if (full.back() != L'\\') full += L'\\';
    full += last;
  } else {
    full = Absolute(wide);
    if (full.empty()) return L"";
  }
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

HANDLE HandleOf(int fd) {
  return HANDLE(_get_osfhandle(fd));
}

int64_t SecondsOf(const FILETIME& t) {
  int64_t ticks = int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) - TicksFrom1601To1970;
  int64_t seconds = ticks / TicksPerSecond;
  return ticks % TicksPerSecond < 0 ? seconds - 1 : seconds;
}

FILETIME FileTimeOf(int64_t seconds, long nanoseconds) {
  uint64_t ticks = uint64_t(seconds * TicksPerSecond + nanoseconds / 100 + TicksFrom1601To1970);
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

int StatusOfHandle(HANDLE h, Status* status) {
  *status = Status{};
  DWORD type = GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return Fail(GetLastError());
    status->kind = Kind::Other;  // a console, a pipe, a device
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return Fail(GetLastError());
  status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Kind::Link
                 : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? Kind::Directory
                                                                        : Kind::Regular;
  status->size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status->mtime = SecondsOf(info.ftLastWriteTime);
  // The 128-bit id where there is one (Windows 8 on): ReFS ids do not fit the 64-bit index.
  // FILE_ID_INFO and its class (FileIdInfo, 18) as the headers give them only from Windows 8 on.
  struct {
    ULONGLONG volume;
    BYTE id[16];
  } id;
  if (GetFileInformationByHandleEx(h, FILE_INFO_BY_HANDLE_CLASS(18), &id, sizeof id)) {
    status->device = id.volume;
    std::memcpy(&status->inode, id.id, 8);
    std::memcpy(&status->inodeHigh, id.id + 8, 8);
  } else {
    status->device = info.dwVolumeSerialNumber;
    status->inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return 0;
}

// Opened for its attributes only: a directory too, and a reparse point itself unless followed.
HANDLE OpenForAttributes(const std::wstring& path, bool followLinks) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                     nullptr);
}

// The path the system itself gives an open file: absolute, every junction, symbolic link and
// substituted drive resolved, short names long and in the case stored (\\?\C:\..., or
// \\?\UNC\server\share\... for a share, or \\?\Volume{...}\... for a volume without a
// drive letter). Empty with errno set on failure.
std::wstring FinalPath(HANDLE h) {
  for (DWORD flags : {DWORD(VOLUME_NAME_DOS), DWORD(VOLUME_NAME_GUID)}) {
    DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, flags);
    if (n == 0) continue;
    std::wstring path(n, L'\0');
    n = GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()), flags);
    if (n == 0 || n >= path.size()) continue;
    path.resize(n);
    return path;
  }
  Fail(GetLastError());
  return L"";
}

// The length of the root of a final path, its last backslash included.
size_t RootLength(const std::wstring& path) {
  size_t at = 0;
  int parts = 0;
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    at = 8;
    parts = 2;  // server and share
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    at = 4;
    parts = 1;  // C: or Volume{...}
  }
  for (int i = 0; i < parts; ++i) {
    at = path.find(L'\\', at);
    if (at == std::wstring::npos) return path.size();
    ++at;
  }
  return at;
}

// The directory at the final path `path` and each one above it. A final path holds no link,
// so its parent by name is its parent on the disk.
int ChainOfFinalPath(std::wstring path, std::vector<Status>* chain) {
  chain->clear();
  size_t root = RootLength(path);
  if (root == 0) return Fail(ERROR_PATH_NOT_FOUND);
  while (path.size() > root && path.back() == L'\\') path.pop_back();
  for (;;) {
    HANDLE h = OpenForAttributes(path, true);
    if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
    Status status;
    int result = StatusOfHandle(h, &status);
    CloseHandle(h);
    if (result != 0) return -1;
    chain->push_back(status);
    if (path.size() <= root) return 0;
    size_t cut = path.find_last_of(L'\\');
    path.resize(cut < root ? root : cut);
  }
}

// The chain of the directory open as `h`, or with `holding` of the one that holds the file
// open as `h`, from its final path. Where the system gives none (Wine gives none longer than
// 260 characters), from `opened`, the full path it was opened by: its folders by name, each
// still known by its identity, so that a link or junction on the way leads to where it
// points; only a folder reached through a link whose own parents differ from the link's
// would be missed.
int ChainOfHandle(HANDLE h, const std::wstring& opened, bool holding, std::vector<Status>* chain) {
  std::wstring path = FinalPath(h);
  if (path.empty()) {
    path = opened;
    if (path.rfind(L"\\\\.\\", 0) == 0) path[2] = L'?';  // the same path, for RootLength
  }
  size_t root = RootLength(path);
  if (root == 0) return Fail(ERROR_PATH_NOT_FOUND);
  if (holding) {
    size_t cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 < root) return Fail(ERROR_PATH_NOT_FOUND);
    path.resize(cut + 1);
  }
  return ChainOfFinalPath(path, chain);
}

}  // namespace

int Open(const std::string& path, unsigned flags, unsigned) {
  std::wstring full = FullPath(path);
  if (full.empty()) {
    errno = ENOENT;
    return -1;
  }
  DWORD access = 0;
  if (flags & ForRead) access |= GENERIC_READ;
  if (flags & ForWrite) access |= GENERIC_WRITE;
  if (!access) access = FILE_READ_ATTRIBUTES;
  DWORD disposition = OPEN_EXISTING;
  if (flags & Create)
    disposition = (flags & Exclusive) ? CREATE_NEW : (flags & Truncate) ? CREATE_ALWAYS : OPEN_ALWAYS;
  else if (flags & Truncate)
    disposition = TRUNCATE_EXISTING;
  // A directory opens (to be refused by its kind, as on Linux) only where nothing is written.
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (!(flags & (ForWrite | Create | Truncate))) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  if (flags & NoFollow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = CreateFileW(full.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  if (flags & NoFollow) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(h);
      errno = ELOOP;
      return -1;
    }
  }
  int fd = _open_osfhandle(intptr_t(h), _O_BINARY | ((flags & ForWrite) ? 0 : _O_RDONLY));
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int Close(int fd) {
  return _close(fd);
}

int64_t Read(int fd, void* buffer, size_t count) {
  DWORD got = 0;
  DWORD want = DWORD(count < (1u << 30) ? count : (1u << 30));
  if (!ReadFile(HandleOf(fd), buffer, want, &got, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    return Fail(error);
  }
  return got;
}

int64_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD got = 0;
  DWORD want = DWORD(count < (1u << 30) ? count : (1u << 30));
  if (!ReadFile(HandleOf(fd), buffer, want, &got, &at)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    return Fail(error);
  }
  return got;
}

int64_t Write(int fd, const void* buffer, size_t count) {
  DWORD done = 0;
  DWORD want = DWORD(count < (1u << 30) ? count : (1u << 30));
  if (!WriteFile(HandleOf(fd), buffer, want, &done, nullptr)) return Fail(GetLastError());
  return done;
}

int64_t Seek(int fd, int64_t offset, int whence) {
  LARGE_INTEGER distance, at;
  distance.QuadPart = offset;
  DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(HandleOf(fd), distance, &at, method)) return Fail(GetLastError());
  return at.QuadPart;
}

int TruncateHere(int fd) {
  return SetEndOfFile(HandleOf(fd)) ? 0 : Fail(GetLastError());
}

int Sync(int fd) {
  return FlushFileBuffers(HandleOf(fd)) ? 0 : Fail(GetLastError());
}

int SetTimes(int fd, const FileTime& access, const FileTime& write) {
  FILETIME a = FileTimeOf(access.seconds, access.nanoseconds);
  FILETIME w = FileTimeOf(write.seconds, write.nanoseconds);
  if (!SetFileTime(HandleOf(fd), nullptr, access.omit ? nullptr : &a, write.omit ? nullptr : &w))
    return Fail(GetLastError());
  return 0;
}

int StatusOf(const std::string& path, bool followLinks, Status* status) {
  std::wstring full = FullPath(path);
  if (full.empty()) {
    errno = ENOENT;
    return -1;
  }
  HANDLE h = OpenForAttributes(full, followLinks);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  int result = StatusOfHandle(h, status);
  CloseHandle(h);
  return result;
}

int StatusOfOpen(int fd, Status* status) {
  return StatusOfHandle(HandleOf(fd), status);
}

int DirectoryChain(const std::string& path, std::vector<Status>* chain) {
  std::wstring full = FullPath(path);
  if (full.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  HANDLE h = OpenForAttributes(full, true);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  Status status;
  int result = StatusOfHandle(h, &status);
  if (result == 0 && status.kind != Kind::Directory) {
    errno = ENOTDIR;
    result = -1;
  }
  if (result == 0) result = ChainOfHandle(h, full, false, chain);
  CloseHandle(h);
  return result;
}

int HoldingDirectories(int fd, const std::string& path, std::vector<Status>* chain) {
  return ChainOfHandle(HandleOf(fd), FullPath(path), true, chain);
}

int Remove(const std::string& path) {
  std::wstring full = FullPath(path);
  if (full.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  return DeleteFileW(full.c_str()) ? 0 : Fail(GetLastError());
}

// Console control events run their handler on a thread of their own, not inside another
// thread's code, so the ordinary call serves.
int RemoveFromSignal(const char* path) {
  return Remove(path);
}

int RemoveDirectoryFromSignal(const char* path) {
  return RemoveEmptyDirectory(path);
}

int MakeDirectory(const std::string& path, unsigned) {
  std::wstring full = FullPath(path);
  if (full.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return CreateDirectoryW(full.c_str(), nullptr) ? 0 : Fail(GetLastError());
}

int RemoveEmptyDirectory(const std::string& path) {
  std::wstring full = FullPath(path);
  if (full.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return RemoveDirectoryW(full.c_str()) ? 0 : Fail(GetLastError());
}

int ChangeDirectory(const std::string& path) {
  // The current directory takes no \\?\ prefix.
  std::wstring wide = Wide(path);
  if (wide.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return SetCurrentDirectoryW(wide.c_str()) ? 0 : Fail(GetLastError());
}

std::string CurrentDirectory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) {
    Fail(GetLastError());
    return "";
  }
  std::wstring here(n, L'\0');
  n = GetCurrentDirectoryW(DWORD(here.size()), here.data());
  if (n == 0 || n >= here.size()) {
    errno = ERANGE;
    return "";
  }
  return Utf8(here.data(), n);
}

int Rename(const std::string& from, const std::string& to) {
  std::wstring source = FullPath(from), target = FullPath(to);
  if (source.empty() || target.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : Fail(GetLastError());
}

int ListDirectory(const std::string& path, std::vector<std::string>* names) {
  std::wstring full = FullPath(path);
  if (full.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (full.back() != L'\\') full += L'\\';
  full += L'*';
  names->clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(full.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : Fail(error);
  }
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(Utf8(name.data(), name.size()));
  } while (FindNextFileW(search, &found));
  DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? 0 : Fail(error);
}

std::string ProgramPath() {
  std::wstring self(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
  return n == 0 || n >= self.size() ? "" : Utf8(self.data(), n);
}

char Separator() {
  return '\\';
}

// The system's time zone, with its rules for daylight saving time (those in force now: the
// calls that would take a year's own rules are missing from Wine).
bool LocalTime(int64_t seconds, std::tm* local) {
  FILETIME utc = FileTimeOf(seconds, 0);
  SYSTEMTIME system, wall;
  if (!FileTimeToSystemTime(&utc, &system) || !SystemTimeToTzSpecificLocalTime(nullptr, &system, &wall))
    return false;
  *local = std::tm{};
  local->tm_year = wall.wYear - 1900;
  local->tm_mon = wall.wMonth - 1;
  local->tm_mday = wall.wDay;
  local->tm_hour = wall.wHour;
  local->tm_min = wall.wMinute;
  local->tm_sec = wall.wSecond;
  local->tm_wday = wall.wDayOfWeek;
  return true;
}

bool MomentOfLocalTime(int64_t wallSeconds, int64_t* seconds) {
  FILETIME wallTime = FileTimeOf(wallSeconds, 0), utcTime;
  SYSTEMTIME wall, system;
  if (!FileTimeToSystemTime(&wallTime, &wall) || !TzSpecificLocalTimeToSystemTime(nullptr, &wall, &system) ||
      !SystemTimeToFileTime(&system, &utcTime)) {
    errno = EINVAL;
    return false;
  }
  *seconds = SecondsOf(utcTime);
  return true;
}

bool IsTerminal(int stream) {
  DWORD which = stream == 0 ? STD_INPUT_HANDLE : stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i], wcslen(wide[i])));
  LocalFree(wide);
  return args;
}

void PrepareConsole() {
  // The same bytes as on Linux: no "\r" added before "\n", UTF-8 shown as such in a console.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  // sfx pack's progress line is redrawn with "\r" and the erase sequence, which a console
  // of Windows 10 or later carries out once asked to; older ones show it as it is.
  DWORD mode;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (GetConsoleMode(error, &mode)) SetConsoleMode(error, mode | 0x0004);  // virtual terminal processing
}

}  // namespace hostfs
