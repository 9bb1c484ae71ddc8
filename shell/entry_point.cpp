// The program's own start-up routine: no run-time library start-up, no command line.
#include <windows.h>

#include "common/imports.h"
#include "common/state.h"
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

// The import table, from the one list of imports (common/imports.h): for each library a
// descriptor naming its lookup table, its name and the first of its address slots in the
// shared block; the lookup tables of hint/name entries; the names. The loader reads the names
// from the lookup tables and writes the routines' addresses into the slots, which are in the
// block's zero-filled memory and so take no file bytes: the table costs what a pre-filled
// address table in the image would, and every call through a slot saves the absolute
// address's base relocation. The hints are 0: the loader then finds each routine by its name.
// Written by the assembler inside the entry point only for the operand, the slots' address,
// which the compiler names whatever the link-time optimisation calls the block; the entry
// point's code is in .text, where the statement goes back to.
#define SFX_TABLE_LIBRARY(library)                                                                           \
  ".section .idata$2,\"dr\"\n\t.rva .Lsfx_lookup_" #library "\n\t.long 0, 0\n\t.rva .Lsfx_library_" #library \
  "\n\t.rva %c0 + .Lsfx_slot * 4\n"                                                                          \
  ".section .idata$6,\"dr\"\n.Lsfx_library_" #library ":\n\t.asciz \"" #library                              \
  ".dll\"\n"                                                                                                 \
  ".section .idata$4,\"dr\"\n.Lsfx_lookup_" #library ":\n"
#define SFX_TABLE_ROUTINE(routine)                               \
  ".section .idata$4,\"dr\"\n\t.rva .Lsfx_name_" #routine        \
  "\n"                                                           \
  ".section .idata$6,\"dr\"\n\t.p2align 1\n.Lsfx_name_" #routine \
  ":\n\t.short 0\n"                                              \
  "\t.asciz \"" #routine "\"\n\t.set .Lsfx_slot, .Lsfx_slot + 1\n"
#define SFX_TABLE_END() ".section .idata$4,\"dr\"\n\t.long 0\n"

static inline __attribute__((always_inline)) void ImportTable() {
  __asm__(".section .idata$2,\"dr\"\n\t.p2align 2\n\t.set .Lsfx_slot, 0\n" SFX_IMPORTS(
              SFX_TABLE_LIBRARY, SFX_TABLE_ROUTINE, SFX_TABLE_END) ".section .idata$2,\"dr\"\n"
                                                                  "\t.long 0, 0, 0, 0, 0\n\t.text\n"
          :
          : "i"(&SharedValues.Imports));
}

// The entry point, named to the linker; nothing calls it by name.
extern "C" void StubStart(void);
extern "C" void StubStart(void) {
  ImportTable();
  RestrictDllSearch();
  // Ended here rather than by returning: a return only ends this thread, and the process
  // would linger while any thread the system started for it is still alive.
  ExitProcess(UINT(RunInstaller(HINSTANCE(&__ImageBase))));
}
