// Signers (osslsigncode, signtool) pad the file to 8 bytes, append the table and fix the two
// fields. The builder pads every package to 8 bytes, so no signer adds a byte before the
// table, and it writes the checksum of the package as packed, which is computed again here.
// A signature is Windows' to verify; what is checked here is that every byte the builder
// wrote is still there.
#include "integrity/signed_package.h"

#include "integrity/image_checksum.h"
#include "integrity/trailer_sum.h"

static uint32_t Little16(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

static uint32_t Little32(const uint8_t* p) {
  return Little16(p) | Little16(p + 2) << 16;
}

static void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

enum : uint32_t {
  PeHeaderLength = 24,
  Pe32Magic = 0x10B,
  ChecksumField = 64,
  DirectoryCountField = 92,
  SecurityEntry = 96 + 4 * 8,
};

uint32_t PackedLength(uint8_t* file, uint32_t size) {
  CertificateTableOffset = 0;
  CertificateTableSize = 0;
  // Anything that is not a PE32 image with a security entry is checked as every package
  // always was: over every byte before the trailer.
  if (size < 0x40 || file[0] != 'M' || file[1] != 'Z') return size;
  uint32_t pe = Little32(file + 0x3C);
  if (pe > size - PeHeaderLength || Little32(file + pe) != 0x00004550) return size;
  uint32_t optional = pe + PeHeaderLength;
  uint32_t entry = optional + SecurityEntry;
  if (Little16(file + pe + 20) < SecurityEntry + 8 || entry > size - 8 ||
      Little16(file + optional) != Pe32Magic || Little32(file + optional + DirectoryCountField) < 5)
    return size;
  uint32_t offset = Little32(file + entry);
  uint32_t length = Little32(file + entry + 4);
  if (offset == 0 && length == 0) return size;

  CertificateTableOffset = offset;
  CertificateTableSize = length;
  // Bytes after the table would be covered by neither the signature nor the trailer, and the
  // two fields must lie in what the trailer covers.
  if (offset % 8 != 0 || offset > size || length != size - offset || length < 8 ||
      offset < entry + 8 + TrailerLength)
    return 0;
  for (uint32_t i = 0; i < 8; ++i) file[entry + i] = 0;
  uint32_t covered = offset - TrailerLength;
  Store32(file + optional + ChecksumField, 0);
  Store32(file + optional + ChecksumField, ImageChecksum(file, covered));
  return offset;
}
