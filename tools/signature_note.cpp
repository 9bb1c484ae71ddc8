/*
 * Turns the certificate-table figures held in CertificateTableSize and CertificateTableOffset into
 * the check report's signature line and its refusal message.
 */
#include "tools/signature_note.h"

#include "integrity/signed_package.h"

namespace tool {

std::string SignatureNote() {
  if (CertificateTableSize == 0) return "  signed          no\n";
  return "  signed          yes: a certificate table of " + std::to_string(CertificateTableSize) +
         " bytes at offset " + std::to_string(CertificateTableOffset) +
         "; the trailer does not cover it (osslsigncode verify or signtool verify checks the "
         "signature it holds)\n";
}

std::string SignatureRefusal() {
  // The result is empty only when both figures are zero; any other pair gives the refusal text.
  if (CertificateTableOffset == 0 && CertificateTableSize == 0) return {};
  return "integrity: FAILED: the security directory names a certificate table of " +
         std::to_string(CertificateTableSize) + " bytes at offset " + std::to_string(CertificateTableOffset) +
         ", which does not end the file on an 8-byte boundary after the package\n";
}

}  // namespace tool
