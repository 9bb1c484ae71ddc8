// Shared pieces of the stand-in's own implementation (not part of the Win32 surface).
#pragma once

#include <windows.h>

#include <string>

namespace standin {

enum class HandleKind { File, Process, Thread };

struct Handle {
  HandleKind kind;
  int fd = -1;                     // File
  bool discard = false;            // File: a sink that keeps nothing (host::SetDiscardOutput)
  const uint8_t* bytes = nullptr;  // File: read-only bytes in memory instead of fd (host::OpenBytes)
  uint64_t size = 0;
  uint64_t position = 0;
  int processId = 0;  // Process
  int exitCode = STILL_ACTIVE;
};

Handle* AsHandle(HANDLE h, HandleKind kind);

// Win32 paths use '\' as a separator; POSIX calls need '/'.
std::string HostPath(LPCSTR name);

// Records errno as the thread's last error, mapped to the nearest Win32 code.
void SetLastErrorFromErrno(int error);

// UTF-16 and the host's UTF-8 names, each way; what does not convert becomes U+FFFD.
std::string Narrow(LPCWSTR text);
std::u16string Widen(const std::string& text);

bool RefusesSymlinks();
void SetRefuseSymlinksFlag(bool refuse);

}  // namespace standin
