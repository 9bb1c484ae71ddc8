// The one report of an unrecoverable error and the one way out of a run that has begun.
#pragma once

#include <windows.h>

// The text shown when a block the run needs cannot be allocated.
extern const char OutOfMemoryText[];
// Where the clean-up leaves the work directory for, and the temporary folder of a system that
// names none.
extern const WCHAR FallbackTempDir[];

// A message box with no owner and no caption, its text `format` with `argument` put in for a
// %s it may hold; the box's answer. Every such box goes through this one routine: each call
// site is then three pushes and a near call.
__attribute__((noinline)) int ShowMessage(const char* format, const char* argument, UINT style);

// Shows `text` (formatted with `argument` for a %s it may hold; callers whose text has none
// pass null, the shortest push, which is then never read) in an error box, then cleans up
// and exits with code 1.
[[noreturn]] void FatalError(const char* text, const char* argument);

// Deletes the file of an entry left unfinished and every recorded name, frees the list, leaves and removes
// the work directory, exits.
[[noreturn]] void CleanupAndExit(UINT exitCode);
