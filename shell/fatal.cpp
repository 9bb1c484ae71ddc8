#include "shell/fatal.h"

#include "shell/state.h"

const char OutOfMemoryText[] = "Not enough memory.";

void FatalError(const char* text, const char* argument) {
  char message[200];
  // The fatal texts hold no conversion, so the argument never shows; passing it keeps any
  // future text with a %s honest about where its value comes from.
  wsprintfA(message, text, argument ? argument : "");
  MessageBoxA(NULL, message, NULL, MB_ICONERROR);
  CleanupAndExit(1);
}

void CleanupAndExit(UINT exitCode) {
  for (int32_t offset = 0; offset < ExtractedUsed;) {
    DeleteFileA(ExtractedList + offset);
    offset += lstrlenA(ExtractedList + offset) + 1;
  }
  if (ExtractedList) GlobalFree(ExtractedList);
  SetCurrentDirectoryA("C:\\");
  RemoveDirectoryA(WorkDir);
  ExitProcess(exitCode);
}
