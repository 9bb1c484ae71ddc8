// The program's own start-up routine: no run-time library start-up, no command line.
#include <windows.h>

#include "shell/installer_run.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

typedef BOOL(WINAPI* SetDefaultDllDirectoriesProc)(DWORD flags);

// A package is usually started from a downloads folder full of other files: a DLL that
// Windows would load on demand must come from System32, never from beside the package.
// SetDefaultDllDirectories is looked up, not imported, so that systems without it still
// start; on those, SetDllDirectoryA("") at least takes the current directory out of the
// search.
static void RestrictDllSearch() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  FARPROC found = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : NULL;
  SetDefaultDllDirectoriesProc setDefault = (SetDefaultDllDirectoriesProc)(void (*)(void))found;
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
}

// The entry point, named to the linker; nothing calls it by name.
extern "C" void StubStart(void);
extern "C" void StubStart(void) {
  RestrictDllSearch();
  // Ended here rather than by returning: a return only ends this thread, and the process
  // would linger while any thread the system started for it is still alive.
  ExitProcess(UINT(RunInstaller(GetModuleHandleA(NULL))));
}
