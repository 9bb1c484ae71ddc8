// The package file against its trailer: read once, then summed slice by slice.
#include "integrity/package_check.h"

#include <windows.h>

#include "integrity/signed_package.h"
#include "integrity/trailer_sum.h"
#include "shell/fatal.h"
#include "shell/state.h"

// After a refused start nothing is held, and CheckPosition equals CoveredLength (both 0), so a
// caller that loops "while CheckPosition < CoveredLength" runs no slice at all.
static int32_t RefuseStart() {
  if (PackageCopy) GlobalFree(PackageCopy);
  PackageCopy = 0;
  CoveredLength = 0;
  CheckPosition = 0;
  CheckReady = false;
  return 0;
}

static bool ReadExactly(HANDLE file, void* buffer, DWORD n) {
  DWORD done = 0;
  return ReadFile(file, buffer, n, &done, NULL) && done == n;
}

static uint32_t LittleEndianWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t StartPackageCheck(int32_t n) {
  HANDLE file = PackageFile;
  CertificateTableOffset = 0;
  CertificateTableSize = 0;
  if (file == INVALID_HANDLE_VALUE || n < 2) return RefuseStart();

  // The high word matters: a package of 4 GiB + 100 bytes must not pass for a 100-byte one.
  // CoveredLength is signed, so 2 GiB and more is refused; that also refuses the failure
  // value 0xFFFFFFFF.
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if (high != 0 || size > 0x7FFFFFFFu || size < MinimumPackageSize) return RefuseStart();

  // The whole file, the trailer and a signer's table included: where the trailer lies is
  // known only once the headers have been read.
  uint8_t* copy = (uint8_t*)GlobalAlloc(GMEM_FIXED, SIZE_T(size));
  // Not a damaged package: a large one in a crowded 32-bit address space can meet this, and
  // calling it corrupted would send the user after a fault the file does not have.
  if (!copy) FatalError(OutOfMemoryText, NULL);
  // The block is not zero-filled: unless every byte arrives, the sums would run over memory
  // that holds no file data. Read from where the handle stands, its start, with no seek
  // (one import fewer): a handle already read from comes short and is refused.
  uint32_t packed = 0;
  if (ReadExactly(file, copy, size)) packed = PackedLength(copy, size);
  if (packed < MinimumPackageSize) {
    GlobalFree(copy);
    return RefuseStart();
  }
  int32_t covered = int32_t(packed - TrailerLength);
  ExpectedChecksum[0] = LittleEndianWord(copy + covered);
  ExpectedChecksum[1] = LittleEndianWord(copy + covered + 4) ^ ExpectedChecksum[0];
  CloseHandle(file);

  PackageCopy = copy;
  CoveredLength = covered;
  CheckPosition = 0;
  PackageChecksum[0] = uint32_t(covered);
  PackageChecksum[1] = InitialSecondSum;
  CheckReady = true;
  // A slice of 0 would read as a failed start and never advance.
  int32_t slice = covered / (n - 1);
  return slice > 0 ? slice : 1;
}

void CheckPackageSlice(int32_t sliceSize) {
  if (!CheckReady || sliceSize <= 0) return;
  // Compared as a distance so that a huge slice cannot overflow the position.
  int32_t end = sliceSize < CoveredLength - CheckPosition ? CheckPosition + sliceSize : CoveredLength;
  uint32_t sums[2] = {PackageChecksum[0], PackageChecksum[1]};
#if SFX_SMALL_CODE
  // The stub keeps the byte loop inline: the tool's faster path would only add bytes to it.
  for (int32_t i = CheckPosition; i < end; ++i) AddByteToSums(sums, uint32_t(i), PackageCopy[i]);
#else
  AddBytesToSums(sums, uint32_t(CheckPosition), PackageCopy + CheckPosition, uint32_t(end - CheckPosition));
#endif
  PackageChecksum[0] = sums[0];
  PackageChecksum[1] = sums[1];
  CheckPosition = end;
}

bool FinishPackageCheck() {
  // Only a check that saw every covered byte can pass. The verdict is reached before the copy
  // is freed, so that one release serves both outcomes.
  bool passed = CheckReady && CheckPosition == CoveredLength && ExpectedChecksum[1] == PackageChecksum[1] &&
                ExpectedChecksum[0] == PackageChecksum[0];
  if (PackageCopy) GlobalFree(PackageCopy);
  PackageCopy = 0;
  CheckReady = false;
  return passed;
}
