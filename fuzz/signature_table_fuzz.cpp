// A signed package's certificate table, as sfx check reads it: any bytes the signer (or
// someone after them) put at the end of the file, walked entry by entry and their PKCS #7
// signatures, nested ones and timestamps read with OpenSSL's decoder.
#include <cstddef>
#include <cstdint>

#include "tools/signature_report.h"
#include "tools/signature_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tool::SignatureTable table = tool::ReadSignatureTable(data, size, 0x1000);
  if (table.signatures.size() > tool::MaxSignatures) __builtin_trap();
  for (const tool::SignatureInfo& s : table.signatures) {
    (void)tool::DigestName(s.digestOid);
    if (s.signer) (void)tool::NameText(s.signer->subject);
  }
  return 0;
}
