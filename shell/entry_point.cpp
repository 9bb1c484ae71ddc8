// The program's own start-up routine: no run-time library start-up, no command line.
#include <windows.h>

#include "shell/installer_run.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

typedef BOOL(WINAPI* SetDefaultDllDirectoriesProc)(DWORD flags);
typedef BOOL(WINAPI* SetDllDirectoryProc)(LPCSTR path);

// A package is usually started from a downloads folder full of other files: a DLL that
// Windows would load on demand must come from System32, never from beside the package.
// Both calls are looked up, not imported: an import the system lacks would keep the stub
// from loading at all. Without SetDefaultDllDirectories, SetDllDirectoryA("") at least takes
// the current directory out of the search; without either, the search stays as it is.
static void RestrictDllSearch() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return;
  SetDefaultDllDirectoriesProc setDefault =
      (SetDefaultDllDirectoriesProc)(void (*)(void))GetProcAddress(kernel, "SetDefaultDllDirectories");
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  SetDllDirectoryProc setDirectory =
      (SetDllDirectoryProc)(void (*)(void))GetProcAddress(kernel, "SetDllDirectoryA");
  if (setDirectory) setDirectory("");
}

// The image's first byte, which the linker names: the module handle of a program is its base
// address, so the run gets it without a call.
extern "C" IMAGE_DOS_HEADER __ImageBase;

// The entry point, named to the linker; nothing calls it by name.
extern "C" void StubStart(void);
extern "C" void StubStart(void) {
  RestrictDllSearch();
  // Ended here rather than by returning: a return only ends this thread, and the process
  // would linger while any thread the system started for it is still alive.
  ExitProcess(UINT(RunInstaller(HINSTANCE(&__ImageBase))));
}
