// The package file checked against its 8-byte trailer, one slice per timer tick.
#pragma once

#include <stdint.h>

extern uint8_t* PackageCopy;
extern int32_t CoveredLength;
extern int32_t CheckPosition;
extern uint32_t PackageChecksum[2];
extern uint32_t ExpectedChecksum[2];

// Reads the package file (PackageFile) and returns the slice size, or 0 when the check
// cannot start. No memory for the copy ends the run through FatalError ("Not enough memory.").
int32_t StartPackageCheck(int32_t n);
void CheckPackageSlice(int32_t sliceSize);
// Frees the copy; true when both sums match the trailer.
bool FinishPackageCheck();
