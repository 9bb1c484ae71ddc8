// Process-wide values that several stages share: the run sets them, the dialog, the archive
// reader, the package check and the clean-up read them.
#pragma once

#include <stdint.h>
#include <windows.h>

enum : int32_t { PathCapacity = 260, ExtractedListBytes = 3552 };

extern HINSTANCE ModuleInstance;  // the running module; where the payload resource lives
extern HANDLE PackageFile;        // our own file, open for reading until the check takes it
extern char WorkDir[PathCapacity];
extern char NameBuffer[PathCapacity];  // the name of the file being extracted, among others

// Names to delete at clean-up, each followed by one NUL, packed end to end.
extern char* ExtractedList;
extern int32_t ExtractedUsed;
extern int32_t ExtractedCapacity;
