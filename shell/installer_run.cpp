// The installer's spine: ask, open our own file, make the work directory, run the dialog,
// start the setup program, wait for it, clean up.
#include "shell/installer_run.h"

#include "archive/payload_stream.h"
#include "shell/extraction_dialog.h"
#include "shell/fatal.h"
#include "shell/state.h"

const char ConfirmationText[] =
    "Du \xE4r p\xE5 v\xE4g att installera Pelox 1.52, Kvorlan f\xF6r Windows,\nsvensk standardversion.\n\n"
    "Vill du forts\xE4tta?";
const char ConfirmationCaption[] = "Brantor Self-Extractor";
const char OpenFailedFormat[] = "Cannot open '%s' for reading. Try changing the filename";
const char OpenFailedCaption[] = "Complex filename or access denied";
const char WorkDirName[] = "PELOX$";
const char SetupProgram[] = "SETUP.EXE";
const char FallbackTempDir[] = "C:\\";
const char SetupFailedText[] = "Couldn't start setup program";
const char TempPathTooLongText[] = "The path of the temporary folder is too long. Setup cannot continue.";
const char WorkDirFailedText[] = "Setup cannot create its folder in the temporary folder.";

// The current directory may be at most MAX_PATH - 2 characters: Windows keeps room for the
// trailing backslash it adds and the NUL.
enum : int32_t { WorkDirLimit = PathCapacity - 2 };

bool BuildWorkDirPath() {
  DWORD n = GetTempPathA(PathCapacity, WorkDir);
  if (n == 0) {
    TextCopy(WorkDir, FallbackTempDir);
    n = DWORD(TextLength(WorkDir));
  }
  // A result of PathCapacity or more is the size Windows would need: WorkDir holds nothing.
  if (n >= DWORD(PathCapacity)) return false;
  int32_t separator = WorkDir[n - 1] == '\\' ? 0 : 1;
  // The name's length is known here: no call, and no second load of its address.
  if (int32_t(n) + separator + int32_t(sizeof WorkDirName - 1) > WorkDirLimit) return false;
  // Copied onto the end rather than appended: one import fewer.
  if (separator) WorkDir[n] = '\\';
  TextCopy(WorkDir + n + separator, WorkDirName);
  return true;
}

int RunInstaller(HINSTANCE instance) {
  char path[PathCapacity];
  path[0] = 0;
  GetModuleFileNameA(NULL, path, PathCapacity);

  if (MessageBoxA(NULL, ConfirmationText, ConfirmationCaption, MB_YESNO) == IDNO) return 0;

  PackageFile =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (PackageFile == INVALID_HANDLE_VALUE) {
    // Room for the longest path and the text around it (NameBuffer alone would overflow).
    char message[PathCapacity + 64];
    wsprintfA(message, OpenFailedFormat, path);
    MessageBoxA(NULL, message, OpenFailedCaption, MB_ICONERROR);
    return 0;
  }

  // Refused before anything exists: a cut path would name some other directory, which the
  // clean-up would then try to remove.
  if (!BuildWorkDirPath()) {
    ShowMessage(TempPathTooLongText, NULL, MB_ICONERROR);
    return 1;
  }
  CreateDirectoryA(WorkDir, NULL);  // one left from an earlier run is reused
  // Every extracted name is relative: unless the work directory is current, they would land
  // (and later be deleted) wherever the package was started from.
  if (!SetCurrentDirectoryA(WorkDir)) {
    ShowMessage(WorkDirFailedText, NULL, MB_ICONERROR);
    CleanupAndExit(1);
  }

  // The image's address is a constant, which the compiler would otherwise write out (with a
  // relocation) at each use: held in a register, it is written out once.
  __asm__("" : "+r"(instance));
  ModuleInstance = instance;
  if (DialogBoxParamA(instance, MAKEINTRESOURCE(DialogTemplateId), NULL, InitDialog, 0) == 0)
    CleanupAndExit(1);

  // Zero from the load, and nothing writes to it but its size: no fill needed.
  PROCESS_INFORMATION process;
  SetupStartup.cb = sizeof SetupStartup;
  // The work directory has been the current one since it was made so above (a failure ended
  // the run there): named directly, it needs no query of the current directory.
  if (!CreateProcessA(SetupProgram, NULL, NULL, NULL, FALSE, NORMAL_PRIORITY_CLASS, NULL, WorkDir,
                      &SetupStartup, &process)) {
    ShowMessage(SetupFailedText, NULL, MB_ICONINFORMATION);
    CleanupAndExit(1);
  }

  CloseHandle(process.hThread);  // we only ever ask the process

  // Polled rather than waited for; a query that fails would otherwise keep us here for ever.
  DWORD exitCode = STILL_ACTIVE;
  BOOL asked;
  do {
    asked = GetExitCodeProcess(process.hProcess, &exitCode);
    Sleep(SetupPollMilliseconds);
  } while (asked && exitCode == STILL_ACTIVE);
  CloseHandle(process.hProcess);

  CleanupAndExit(1);
}
