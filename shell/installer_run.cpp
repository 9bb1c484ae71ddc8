// The installer's spine: ask, open our own file, make the work directory, run the dialog,
// start the setup program, wait for it, clean up.
#include "shell/installer_run.h"

#include "archive/entry_extract.h"
#include "archive/payload_stream.h"
#include "common/fatal.h"
#include "common/state.h"
#include "common/text.h"
#include "shell/extraction_dialog.h"

const char OpenFailedFormat[] = "Cannot open '%s' for reading. Try changing the filename";
const char OpenFailedCaption[] = "Complex filename or access denied";
const char SetupFailedText[] = "Couldn't start setup program";
const char TempPathTooLongText[] = "The path of the temporary folder is too long. Setup cannot continue.";
const char WorkDirFailedText[] = "Setup cannot create its folder in the temporary folder.";
const char Shell32Name[] = "shell32.dll";
const char ElevatingStartName[] = "ShellExecuteExW";
const WCHAR SetupProgramWide[] = {'S', 'E', 'T', 'U', 'P', '.', 'E', 'X', 'E', 0};

// Not in every MinGW-w64 header's list; Windows' value.
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740
#endif

// The current directory may be at most MAX_PATH - 2 characters: Windows keeps room for the
// trailing backslash it adds and the NUL.
enum : int32_t { WorkDirLimit = PathCapacity - 2 };

typedef uint32_t __attribute__((may_alias, aligned(1))) UnalignedCount;

bool ReadInstallerTexts() {
  HRSRC found =
      FindResourceA(ModuleInstance, MAKEINTRESOURCE(TextsResourceId), MAKEINTRESOURCE(PayloadResourceType));
  // As for the payload, the loaded resource is its first byte's address, and none is found
  // from no resource.
  const uint8_t* data = (const uint8_t*)LoadResource(ModuleInstance, found);
  if (!data) return false;
  uint32_t size = SizeofResource(ModuleInstance, found);
  if (size < 4) return false;
  // A count short of the entries draws nothing past 100 (the bar ignores more); one of 0
  // must not divide.
  uint32_t count = *(const UnalignedCount*)data;
  EntryCount = count + (count == 0);
  // Every text must end inside the resource: the question is shown before the package has
  // been checked, so a damaged one must not send the box reading past it.
  const WCHAR* text = (const WCHAR*)(data + 4);
  const WCHAR* end = text + (size - 4) / 2;
  for (int32_t k = 0; k < 3; ++k) {
    InstallerTexts[k] = text;
    while (text < end && *text) ++text;
    if (text == end) return false;
    ++text;
  }
  WorkDirNameLength = int32_t(text - 1 - InstallerTexts[2]);
  return true;
}

bool BuildWorkDirPath() {
  DWORD n = GetTempPathW(PathCapacity, WorkDir);
  if (n == 0) n = DWORD(WideCopy(WorkDir, FallbackTempDir));
  // A result of PathCapacity or more is the size Windows would need: WorkDir holds nothing.
  if (n >= DWORD(PathCapacity)) return false;
  int32_t separator = WorkDir[n - 1] == '\\' ? 0 : 1;
  if (int32_t(n) + separator + WorkDirNameLength > WorkDirLimit) return false;
  // Copied onto the end rather than appended: one import fewer.
  if (separator) WorkDir[n] = '\\';
  WideCopy(WorkDir + n + separator, WorkDirName);
  return true;
}

// Starts the setup program through the shell, which asks the user for administrator rights
// where the program needs them (its manifest, or Windows' installer detection) and CreateProcess
// refused it with ERROR_ELEVATION_REQUIRED. shell32 is loaded only now, from the system's
// directory (the DLL search was restricted before anything else). The program is named
// relative to the current directory, the work directory, which the elevated process gets as
// its own (a null directory is the current one). The process handle, or null when it cannot
// start or the user declines.
static HANDLE StartElevated() {
  HMODULE shell = LoadLibraryA(Shell32Name);
  typedef BOOL(WINAPI * ElevatingStart)(SHELLEXECUTEINFOW*);
  ElevatingStart start =
      shell ? (ElevatingStart)(void (*)(void))GetProcAddress(shell, ElevatingStartName) : 0;
  if (!start) return NULL;
  SHELLEXECUTEINFOW& info = SetupElevation;  // zero from the load: the default verb, no window
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = SetupProgramWide;
  info.nShow = SW_SHOWNORMAL;
  return start(&info) ? info.hProcess : NULL;
}

// The setup program's process, or null when it cannot be started.
static HANDLE StartSetup() {
  // Zero from the load, and nothing writes to it but its size: no fill needed.
  PROCESS_INFORMATION process;
  SetupStartup.cb = sizeof SetupStartup;
  // The work directory has been the current one since it was made so (a failure ended the
  // run there): the program is found there and inherits it, with nothing to name.
  if (CreateProcessA(SetupProgram, NULL, NULL, NULL, FALSE, NORMAL_PRIORITY_CLASS, NULL, NULL, &SetupStartup,
                     &process)) {
    CloseHandle(process.hThread);  // we only ever ask the process
    return process.hProcess;
  }
  return GetLastError() == ERROR_ELEVATION_REQUIRED ? StartElevated() : NULL;
}

int RunInstaller(HINSTANCE instance) {
  // The image's address is a constant, which the compiler would otherwise write out (with a
  // relocation) at each use: held in a register, it is written out once.
  __asm__("" : "+r"(instance));
  ModuleInstance = instance;
  // A package without its texts is damaged or was not made by our builder: nothing to ask.
  if (!ReadInstallerTexts()) {
    ShowMessage(IntegrityFailedText, NULL, MB_ICONERROR);
    return 1;
  }

  // The publisher's question, in any script whatever the system's code page.
  if (MessageBoxW(NULL, Question, Caption, MB_YESNO) == IDNO) return 0;

  // Our own file by its wide name: a folder named in another script than the system's code
  // page would come back from the narrow call with '?' in it.
  WCHAR path[PathCapacity];
  path[0] = 0;
  GetModuleFileNameW(NULL, path, PathCapacity);
  PackageFile =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (PackageFile == INVALID_HANDLE_VALUE) {
    // The message is narrow: characters past Latin-1 show as '?', the rest as Windows-1252
    // systems show them.
    char name[PathCapacity];
    for (int32_t i = 0; (name[i] = char(path[i] < 0x100 ? path[i] : '?')) != 0; ++i) {
    }
    // Room for the longest path and the text around it (NameBuffer alone would overflow).
    char message[PathCapacity + 64];
    wsprintfA(message, OpenFailedFormat, name);
    MessageBoxA(NULL, message, OpenFailedCaption, MB_ICONERROR);
    return 0;
  }

  // Refused before anything exists: a cut path would name some other directory, which the
  // clean-up would then try to remove.
  if (!BuildWorkDirPath()) {
    ShowMessage(TempPathTooLongText, NULL, MB_ICONERROR);
    return 1;
  }
  CreateDirectoryW(WorkDir, NULL);  // one left from an earlier run is reused
  // Every extracted name is relative: unless the work directory is current, they would land
  // (and later be deleted) wherever the package was started from.
  if (!SetCurrentDirectoryW(WorkDir)) {
    ShowMessage(WorkDirFailedText, NULL, MB_ICONERROR);
    CleanupAndExit(1);
  }

  // Only a dialog that ran to its end goes on, and only to a setup program this run wrote
  // whole: after a failed check (0, already reported) or a dialog that could not be made
  // (-1) nothing is started, not even a SETUP.EXE an earlier run left in the work directory.
  INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCE(DialogTemplateId), NULL, InitDialog, 0);
  HANDLE process = result == 1 && SetupWritten ? StartSetup() : NULL;
  if (!process) {
    if (result != 0) ShowMessage(SetupFailedText, NULL, MB_ICONINFORMATION);
    CleanupAndExit(1);
  }

  // Polled rather than waited for; a query that fails would otherwise keep us here for ever.
  DWORD exitCode = STILL_ACTIVE;
  BOOL asked;
  do {
    asked = GetExitCodeProcess(process, &exitCode);
    Sleep(SetupPollMilliseconds);
  } while (asked && exitCode == STILL_ACTIVE);
  CloseHandle(process);

  CleanupAndExit(1);
}
