// The one report of an unrecoverable error and the one way out of a run that has begun.
#pragma once

#include <windows.h>

// The text shown when a block the run needs cannot be allocated.
extern const char OutOfMemoryText[];

// Shows `text` (formatted with `argument` for a conversion it may hold) in an error box,
// then cleans up and exits with code 1.
[[noreturn]] void FatalError(const char* text, const char* argument);

// Deletes the file of an entry left unfinished and every recorded name, frees the list, leaves and removes
// the work directory, exits.
[[noreturn]] void CleanupAndExit(UINT exitCode);
