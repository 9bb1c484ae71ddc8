#include "common/fatal.h"

#include "common/state.h"
#include "common/text.h"

enum { RemoveRetries = 20, RemoveRetryMilliseconds = 50 };

const char OutOfMemoryText[] = "Not enough memory.";
const WCHAR FallbackTempDir[] = {'C', ':', '\\', 0};

int ShowMessage(const char* format, const char* argument, UINT style) {
  // Room for the longest name with the text around it.
  char message[PathCapacity + 64];
  wsprintfA(message, format, argument);
  return MessageBoxA(NULL, message, NULL, style);
}

void FatalError(const char* text, const char* argument) {
  // The fatal texts hold no conversion, so the argument is never read, and a null one is
  // passed on as it is: no empty text to load for it. Passing it keeps any future text with
  // a %s honest about where its value comes from (such a caller must pass a text).
  ShowMessage(text, argument, MB_ICONERROR);
  CleanupAndExit(1);
}

void CleanupAndExit(UINT exitCode) {
  // A run that ends inside an entry has its file open but not yet recorded: only the start of
  // the entry is in it, and nothing else would delete it or let the directory go.
  if (OutputFile && OutputFile != INVALID_HANDLE_VALUE) {
    CloseHandle(OutputFile);
    OutputFile = INVALID_HANDLE_VALUE;
    DeleteFileA(NameBuffer);
  }
  for (int32_t offset = 0; offset < ExtractedUsed;) {
    DeleteFileA(ExtractedList + offset);
    offset += TextLength(ExtractedList + offset) + 1;
  }
  GlobalFree(ExtractedList);              // null when no name was recorded: given back as null
  SetCurrentDirectoryW(FallbackTempDir);  // "C:\\", the one copy of that text
  // The setup program's process can hold the directory for a moment after its exit code is
  // known; a few short retries keep an emptied directory from being left behind. A directory
  // that still holds files, or none at all, is not waited for.
  for (int tries = 0; !RemoveDirectoryW(WorkDir) && tries < RemoveRetries; ++tries) {
    DWORD error = GetLastError();
    if (error == ERROR_DIR_NOT_EMPTY || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
    Sleep(RemoveRetryMilliseconds);
  }
  ExitProcess(exitCode);
}
