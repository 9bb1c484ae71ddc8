// Signers (osslsigncode, signtool) pad the file to 8 bytes, append the table and fix the two
// fields. The builder pads every package to 8 bytes, so no signer adds a byte before the
// table. A signature is Windows' to verify; what is checked here is that every byte the
// builder wrote is still there.
#include "integrity/signed_package.h"

#include "integrity/trailer_sum.h"

// The headers' numbers, little-endian at any offset, as every processor this is built for
// reads them.
typedef uint16_t __attribute__((may_alias, aligned(1))) Unaligned16;
typedef uint32_t __attribute__((may_alias, aligned(1))) Unaligned32;

static inline uint32_t Little16(const uint8_t* p) {
  return *(const Unaligned16*)p;
}

static inline uint32_t Little32(const uint8_t* p) {
  return *(const Unaligned32*)p;
}

enum : uint32_t {
  PeHeaderLength = 24,
  SectionCountField = 6,
  OptionalSizeField = 20,
  Pe32Magic = 0x10B,
  ChecksumField = 64,
  HeadersSizeField = 60,
  DirectoryCountField = 92,
  SecurityEntry = 96 + 4 * 8,
  SectionLength = 40,
  RawSizeField = 16,
  RawOffsetField = 20,
};

// The end of the image's bytes in the file: the headers and every section's raw data. What
// the loader maps comes from below it, the payload among it. Past every offset when the
// section table does not lie in `head` or a section's end does not fit 32 bits.
static uint32_t ImageEnd(const uint8_t* head, uint32_t length, uint32_t pe, uint32_t optional) {
  uint32_t end = Little32(head + optional + HeadersSizeField);
  uint32_t table = optional + Little16(head + pe + OptionalSizeField);
  uint32_t sections = Little16(head + pe + SectionCountField);
  if (table + sections * SectionLength > length) return ~0u;  // at most 64 KiB + 65535 × 40
  for (const uint8_t* s = head + table; sections != 0; --sections, s += SectionLength) {
    uint32_t start = Little32(s + RawOffsetField), n = Little32(s + RawSizeField);
    if (start + n < start) return ~0u;
    if (n != 0 && start + n > end) end = start + n;
  }
  return end;
}

uint32_t PackedLength(uint8_t* head, uint32_t length, uint32_t size) {
  CertificateTableOffset = 0;
  CertificateTableSize = 0;
#if !SFX_SMALL_CODE
  ChecksumFieldAt = 0;
#endif
  // Anything that is not a PE32 image with a security entry is checked as every package
  // always was: over every byte before the trailer, the checksum field as it stands.
  if (length < 0x40 || head[0] != 'M' || head[1] != 'Z') return size;
  uint32_t pe = Little32(head + 0x3C);
  if (pe > length - PeHeaderLength || Little32(head + pe) != 0x00004550) return size;
  uint32_t optional = pe + PeHeaderLength;
  uint32_t entry = optional + SecurityEntry;
  if (Little16(head + pe + OptionalSizeField) < SecurityEntry + 8 || entry > length - 8 ||
      Little16(head + optional) != Pe32Magic || Little32(head + optional + DirectoryCountField) < 5)
    return size;

  // The field a signer rewrites, and which the builder fills for the whole file, trailer
  // included, once the trailer is known: it is summed as zero. The tool keeps what it held,
  // for packages of earlier layouts.
  uint8_t* field = head + optional + ChecksumField;
#if !SFX_SMALL_CODE
  ChecksumFieldAt = optional + ChecksumField;
  StoredChecksum = Little32(field);
#endif
  for (int i = 0; i < 4; ++i) field[i] = 0;

  uint32_t offset = Little32(head + entry);
  uint32_t tableLength = Little32(head + entry + 4);
  if (offset == 0 && tableLength == 0) return size;

  CertificateTableOffset = offset;
  CertificateTableSize = tableLength;
  // Bytes after the table would be covered by neither the signature nor the trailer; the two
  // fields must lie in what the trailer covers; and a table that starts inside the image
  // would leave the payload uncovered while a trailer forged in front of it matches the rest.
  if (offset % 8 != 0 || offset > size || tableLength != size - offset || tableLength < 8 ||
      offset < entry + 8 + TrailerLength || offset - TrailerLength < ImageEnd(head, length, pe, optional))
    return 0;
  for (uint32_t i = 0; i < 8; ++i) head[entry + i] = 0;
  return offset;
}
