// The package file against its trailer, summed slice by slice as it is read, a chunk at a
// time: a package of any size needs the one chunk's memory, never a copy of itself.
#include "integrity/package_check.h"

#include <windows.h>

#include "integrity/signed_package.h"
#include "integrity/trailer_sum.h"

// After a refused start CheckPosition equals CoveredLength (both 0), so a caller that loops
// "while CheckPosition < CoveredLength" runs no slice at all.
static int32_t RefuseStart() {
  CoveredLength = 0;
  CheckPosition = 0;
  CheckReady = false;
  return 0;
}

// The trailer's words, little-endian, as every processor this is built for reads them.
typedef uint32_t __attribute__((may_alias, aligned(1))) UnalignedWord;

static inline uint32_t LittleEndianWord(const uint8_t* p) {
  return *(const UnalignedWord*)p;
}

// Reads the chunk that starts at ReadEnd, a multiple of CheckChunk, from where the handle
// stands, which is there: the file is read once, in order, with no seek.
static bool ReadChunk() {
#if !SFX_SMALL_CODE
  // The image checksum's word sum, folded here, once a chunk, before it can overflow: one
  // chunk adds at most 65,536 bytes of 0xFF00 to what a fold leaves, under 2^17.
  ImageSum = (ImageSum & 0xFFFF) + (ImageSum >> 16);
#endif
  uint32_t n = FileLength - ReadEnd;
  if (n > CheckChunk) n = CheckChunk;
  DWORD done = 0;
  if (!ReadFile(PackageFile, CheckBuffer, n, &done, NULL) || done != n) return false;
  ReadEnd += n;
  return true;
}

int32_t StartPackageCheck(int32_t n) {
  CertificateTableOffset = 0;
  CertificateTableSize = 0;
#if !SFX_SMALL_CODE
  ChecksumFieldAt = 0;
  ImageSum = 0;
#endif
  ReadEnd = 0;
  if (PackageFile == INVALID_HANDLE_VALUE || n < 2) return RefuseStart();

  // The high word matters: a package of 4 GiB + 100 bytes must not pass for a 100-byte one.
  // CoveredLength is signed, so 2 GiB and more is refused; that also refuses the failure
  // value 0xFFFFFFFF.
  DWORD high = 0;
  DWORD size = GetFileSize(PackageFile, &high);
  if (high != 0 || size > 0x7FFFFFFFu || size < MinimumPackageSize) return RefuseStart();
  FileLength = size;

  // Where the trailer lies is known only once the headers, in the first chunk, have been read.
  if (!ReadChunk()) return RefuseStart();
  uint32_t packed = PackedLength(CheckBuffer, ReadEnd, size);
  if (packed < MinimumPackageSize) return RefuseStart();
  int32_t covered = int32_t(packed - TrailerLength);
  CoveredLength = covered;
  CheckPosition = 0;
  PackageChecksum[0] = uint32_t(covered);
  PackageChecksum[1] = InitialSecondSum;
  CheckReady = true;
  // A slice of 0 would read as a failed start and never advance.
  int32_t slice = covered / (n - 1);
  return slice > 0 ? slice : 1;
}

#if !SFX_SMALL_CODE
// The words of the image checksum over n bytes at `offset`: a byte at an odd offset is a
// word's high half. Unfolded; n is at most a chunk.
static uint32_t ImageWords(const uint8_t* p, uint32_t offset, uint32_t n) {
  uint32_t sum = 0;
  uint32_t i = 0;
  if (offset % 2 != 0 && n != 0) sum = uint32_t(p[i++]) << 8;
  for (; i + 1 < n; i += 2) sum += p[i] | uint32_t(p[i + 1]) << 8;
  if (i < n) sum += p[i];
  return sum;
}
#endif

void CheckPackageSlice(int32_t sliceSize) {
  if (!CheckReady || sliceSize <= 0) return;
  // Compared as a distance so that a huge slice cannot overflow the position.
  uint32_t end =
      uint32_t(sliceSize < CoveredLength - CheckPosition ? CheckPosition + sliceSize : CoveredLength);
  uint32_t sums[2] = {PackageChecksum[0], PackageChecksum[1]};
  uint32_t i = uint32_t(CheckPosition);
#if SFX_SMALL_CODE
  // The stub keeps the byte loop inline: the tool's faster path would only add bytes to it.
  for (; i < end; ++i) {
    if (i == ReadEnd && !ReadChunk()) {
      CheckReady = false;
      return;
    }
    AddByteToSums(sums, i, CheckBuffer[i % CheckChunk]);
  }
#else
  while (i < end) {
    if (i == ReadEnd && !ReadChunk()) {
      CheckReady = false;
      return;
    }
    uint32_t n = (end < ReadEnd ? end : ReadEnd) - i;
    const uint8_t* p = CheckBuffer + i % CheckChunk;
    AddBytesToSums(sums, i, p, n);
    ImageSum += ImageWords(p, i, n);
    i += n;
  }
#endif
  PackageChecksum[0] = sums[0];
  PackageChecksum[1] = sums[1];
  CheckPosition = int32_t(end);
}

#if !SFX_SMALL_CODE
// The sums with the checksum field's four bytes, summed as zero so far, taken as `value`:
// PackageChecksum becomes them; true when they match the trailer.
static bool SumsMatchWithField(const uint32_t base[2], uint32_t value) {
  uint32_t sums[2] = {base[0], base[1]};
  for (uint32_t k = 0; k < 4; ++k) AddByteToSums(sums, ChecksumFieldAt + k, uint8_t(value >> (8 * k)));
  PackageChecksum[0] = sums[0];
  PackageChecksum[1] = sums[1];
  return ExpectedChecksum[1] == sums[1] && ExpectedChecksum[0] == sums[0];
}

// Packages whose stubs predate today's rule summed the checksum field as something other than
// zero: the checksum of the covered bytes (with both fields zero) that the builder wrote there
// and a signer's check put back, or, before that, whatever it held. Each stub checks only its
// own package; the tool reads packages of every layout. A failure reports today's sums.
static bool PassesAsAnEarlierLayout() {
  if (ChecksumFieldAt == 0) return false;
  uint32_t base[2] = {PackageChecksum[0], PackageChecksum[1]};
  uint32_t sum = ImageSum;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  if (SumsMatchWithField(base, sum + uint32_t(CoveredLength)) || SumsMatchWithField(base, StoredChecksum))
    return true;
  PackageChecksum[0] = base[0];
  PackageChecksum[1] = base[1];
  return false;
}
#endif

bool FinishPackageCheck() {
  // Only a check that saw every covered byte can pass, and the trailer follows them.
  bool passed = CheckReady && CheckPosition == CoveredLength;
  uint8_t trailer[TrailerLength];
  for (uint32_t i = 0, at = uint32_t(CoveredLength); passed && i < TrailerLength; ++i, ++at) {
    if (at == ReadEnd && !ReadChunk()) passed = false;
    trailer[i] = CheckBuffer[at % CheckChunk];
  }
  if (passed) {
    ExpectedChecksum[0] = LittleEndianWord(trailer);
    ExpectedChecksum[1] = LittleEndianWord(trailer + 4) ^ ExpectedChecksum[0];
    // The checksum field and the security entry were summed as zero.
    passed = ExpectedChecksum[1] == PackageChecksum[1] && ExpectedChecksum[0] == PackageChecksum[0];
#if !SFX_SMALL_CODE
    if (!passed) passed = PassesAsAnEarlierLayout();
#endif
  }
  CloseHandle(PackageFile);
  PackageFile = INVALID_HANDLE_VALUE;
  CheckReady = false;
  return passed;
}
