// The package file checked against its 8-byte trailer, one slice per timer tick.
#pragma once

#include <stdint.h>

#include "shell/state.h"  // the values this stage shares with the others

// Reads the package file (PackageFile) from where its handle stands, which is its start: the
// run opens it for this one read, and the dialog starts the check once. Returns the slice
// size, or 0 when the check cannot start (a handle read before comes short and is refused). No memory for the
// copy ends the run through FatalError ("Not enough memory.").
int32_t StartPackageCheck(int32_t n);
void CheckPackageSlice(int32_t sliceSize);
// Frees the copy; true when both sums match the trailer.
bool FinishPackageCheck();
