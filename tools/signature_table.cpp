/*
 * Walks a PE certificate table entry by entry. Each entry's header gives its length and type, and
 * signed-data entries go to ReadSignedData. A short or oversized header, or a signature that
 * cannot be read, stops the walk with a message naming the entry, and signatures read so far are
 * kept.
 */
#include "tools/signature_table.h"

namespace tool {

namespace {

constexpr uint16_t PkcsSignedData = 2;  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
constexpr size_t EntryHeader = 8;

// Little-endian: the bytes 10 02 00 00 give 0x210, which is 528.
uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

SignatureTable ReadSignatureTable(const uint8_t* table, size_t size, uint32_t offset) {
  SignatureTable result;
  result.offset = offset;
  result.size = uint32_t(size);
  result.present = size != 0;
  for (size_t at = 0, entry = 1; at < size; ++entry) {
    std::string where = "the certificate table's entry " + std::to_string(entry);
    if (size - at < EntryHeader) {
      result.problem = where + " is cut short";
      break;
    }
    uint32_t length = Le(table + at, 4);
    uint16_t type = uint16_t(Le(table + at + 6, 2));
    // The length includes the 8-byte header, so anything shorter is refused; this also makes sure
    // at always advances.
    if (length < EntryHeader || length > size - at) {
      result.problem =
          where + " claims " + std::to_string(length) + " bytes, " + std::to_string(size - at) + " are left";
      break;
    }
    // An entry of another type is recorded but skipped, and the walk goes on; a later problem
    // replaces this message.
    if (type != PkcsSignedData) {
      result.problem = where + " is of type " + std::to_string(type) + ", not an Authenticode signature";
    } else {
      std::string problem;
      if (!ReadSignedData(table + at + EntryHeader, length - EntryHeader, 0, &result.signatures, &problem)) {
        result.problem = where + ": " + problem;
        break;
      }
    }
    // Entries start on 8-byte boundaries; the padding after the last is not one.
    at += (size_t(length) + 7) & ~size_t(7);
  }
  return result;
}

}  // namespace tool
