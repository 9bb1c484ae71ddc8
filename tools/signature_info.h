// What sfx reads of a package's Authenticode signatures: plain values, filled by the PKCS #7
// reader of the platform (OpenSSL's on Linux, Windows' own crypto API in sfx.exe) and shown by
// one report, so that both programs say the same of the same package. Read, never verified.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool {

// One attribute of a distinguished name as it is stored: its object identifier, dotted, and
// its value as UTF-8.
struct NameAttribute {
  std::string oid;
  std::string value;
};

// A time in UTC, to the second.
struct UtcTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct CertificateInfo {
  std::vector<NameAttribute> subject, issuer;  // in the certificate's order
  std::string serial;                          // hexadecimal, uppercase, no leading zero bytes
  UtcTime notBefore, notAfter;
};

enum class TimestampKind { Authenticode, Rfc3161 };

struct TimestampInfo {
  TimestampKind kind;
  std::optional<UtcTime> time;  // none when the timestamp states no time that can be read
  std::optional<CertificateInfo> signer;
};

struct SignatureInfo {
  bool nested = false;                    // held in another signature's nested-signature attribute
  std::string digestOid;                  // dotted
  std::optional<CertificateInfo> signer;  // none when the signature's certificates lack it
  std::vector<TimestampInfo> timestamps;
};

// At most so many signatures, nested ones included, and so many levels of nesting are read
// from one table: a certificate table is the signer's, not ours, and may be made to be large.
constexpr size_t MaxSignatures = 64;
constexpr int MaxNesting = 4;

// Reads one DER-encoded PKCS #7 SignedData, as a certificate table's entry or a
// nested-signature attribute holds it, appending its signatures and those nested in them
// (`depth` levels down already) to *out. False, with what is wrong in *problem, when it is
// not one. One implementation a platform: tools/pkcs7_openssl.cpp, tools/pkcs7_crypt32.cpp.
bool ReadSignedData(const uint8_t* der, size_t size, int depth, std::vector<SignatureInfo>* out,
                    std::string* problem);

}  // namespace tool
