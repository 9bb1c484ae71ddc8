// A signed package's certificate table, walked entry by entry (each a WIN_CERTIFICATE: a
// length, a revision, a type and the certificate, 8-byte aligned), its PKCS #7 signatures read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/signature_info.h"

namespace tool {

struct SignatureTable {
  bool present = false;  // the package names a certificate table
  uint32_t offset = 0, size = 0;
  std::vector<SignatureInfo> signatures;
  std::string problem;  // what could not be read, or empty
};

// The signatures of the table of `size` bytes at `table`, which lies at `offset` in the file;
// `size` 0 for a package that is not signed.
SignatureTable ReadSignatureTable(const uint8_t* table, size_t size, uint32_t offset);

}  // namespace tool
