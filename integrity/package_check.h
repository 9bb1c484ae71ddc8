// The package file checked against its 8-byte trailer, one slice per timer tick, read from the
// file a chunk at a time: no memory grows with the package.
#pragma once

#include <stdint.h>

#include "common/state.h"  // the values this stage shares with the others

enum : uint32_t {
  // The file is read in chunks of this many bytes into CheckBuffer (a power of two: the byte
  // at offset i of the file is then CheckBuffer[i % CheckChunk] while its chunk is held). The
  // headers a signed package is judged by must lie in the first.
  CheckChunk = 1u << 16,
};

// Starts reading the package file (PackageFile) from where its handle stands, which is its
// start: the run opens it for this check, and the dialog starts the check once. Returns the
// slice size, or 0 when the check cannot start (no handle, shorter than 64 bytes, 2 GiB or
// more, a short read, a certificate table it cannot accept); a refused start leaves the
// handle as it was. A started check holds the handle until FinishPackageCheck closes it.
int32_t StartPackageCheck(int32_t n);
// Adds the next sliceSize covered bytes to the sums. A read that fails leaves CheckPosition
// where it was and the check unable to pass.
void CheckPackageSlice(int32_t sliceSize);
// Reads the trailer, closes the file; true when both sums match it.
bool FinishPackageCheck();
