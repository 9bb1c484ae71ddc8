// The PKCS #7 reader of the Linux sfx: OpenSSL's decoder, so that no hand-written parser meets
// the signer's bytes.
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>

#include "tools/signature_info.h"

namespace tool {

namespace {

// The dotted identifiers of the three unsigned attributes acted on below; Dotted yields the same
// dotted form, so plain string comparison matches them, and an attribute with any other identifier
// is passed over.
constexpr const char* NestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* CounterSignatureOid = "1.2.840.113549.1.9.6";
constexpr const char* Rfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";

struct FreePkcs7 {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
};
struct FreeSignerInfo {
  void operator()(PKCS7_SIGNER_INFO* p) const { PKCS7_SIGNER_INFO_free(p); }
};
struct FreeTstInfo {
  void operator()(TS_TST_INFO* p) const { TS_TST_INFO_free(p); }
};
using Pkcs7 = std::unique_ptr<PKCS7, FreePkcs7>;

// With its last argument 1, OBJ_obj2txt writes the numeric dotted form, never a short name, and
// returns the full length; a result that would not fit in 128 bytes, or a failure, gives an empty
// string rather than a cut one.
std::string Dotted(const ASN1_OBJECT* object) {
  char text[128];
  int n = OBJ_obj2txt(text, sizeof text, object, 1);
  return n > 0 && size_t(n) < sizeof text ? std::string(text) : std::string();
}

// ASN1_TIME_to_tm reads both UTCTime and GeneralizedTime. struct tm counts years from 1900 and
// months from 0, so tm_year 125 and tm_mon 0 become 2025 and 1. A null time, or one that does not
// parse, gives no value.
std::optional<UtcTime> TimeOf(const ASN1_TIME* time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return std::nullopt;
  return UtcTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::vector<NameAttribute> NameOf(const X509_NAME* name) {
  std::vector<NameAttribute> out;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    NameAttribute a{Dotted(X509_NAME_ENTRY_get_object(entry)), {}};
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (n >= 0) a.value.assign(reinterpret_cast<char*>(utf8), size_t(n));
    OPENSSL_free(utf8);
    out.push_back(std::move(a));
  }
  return out;
}

CertificateInfo CertificateOf(X509* cert) {
  CertificateInfo c;
  c.subject = NameOf(X509_get_subject_name(cert));
  c.issuer = NameOf(X509_get_issuer_name(cert));
  // The serial is written as uppercase hex, two digits a byte, after dropping leading zero bytes
  // but never the last one: 00 8F gives "8F", and a lone 00 gives "00".
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  const unsigned char* bytes = ASN1_STRING_get0_data(serial);
  int length = ASN1_STRING_length(serial), at = 0;
  while (at + 1 < length && bytes[at] == 0) ++at;
  for (; at < length; ++at) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", bytes[at]);
    c.serial += hex;
  }
  if (auto t = TimeOf(X509_get0_notBefore(cert))) c.notBefore = *t;
  if (auto t = TimeOf(X509_get0_notAfter(cert))) c.notAfter = *t;
  return c;
}

// The signer is found by the issuer name and serial number its signer info names, among the
// certificates the SignedData carries. There is none when either is absent or no certificate
// matches.
std::optional<CertificateInfo> SignerCertificate(STACK_OF(X509) * certs, PKCS7_ISSUER_AND_SERIAL* id) {
  if (!certs || !id) return std::nullopt;
  X509* cert = X509_find_by_issuer_and_serial(certs, id->issuer, id->serial);
  if (!cert) return std::nullopt;
  return CertificateOf(cert);
}

// d is a union whose sign member only means something for signed content, so the type is checked
// before it is read.
STACK_OF(X509) * Certificates(PKCS7* p7) {
  return PKCS7_type_is_signed(p7) && p7->d.sign ? p7->d.sign->cert : nullptr;
}

// The DER bytes of a SEQUENCE-valued attribute value.
bool SequenceBytes(ASN1_TYPE* value, const unsigned char** der, long* size) {
  // Only a SEQUENCE value qualifies, since each attribute acted on holds a DER structure; the
  // caller skips a value of any other type.
  if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence) return false;
  *der = value->value.sequence->data;
  *size = value->value.sequence->length;
  return true;
}

// An Authenticode counter-signature: a signer info over the signature, whose signing time is
// the time stamped; its certificate is among the signature's own.
TimestampInfo CounterSignature(const unsigned char* der, long size, STACK_OF(X509) * certs) {
  TimestampInfo ts{TimestampKind::Authenticode, std::nullopt, std::nullopt};
  // The counter-signature is decoded as a standalone signer info. If it does not decode, the
  // timestamp is still reported, with neither a time nor a signer.
  std::unique_ptr<PKCS7_SIGNER_INFO, FreeSignerInfo> si(d2i_PKCS7_SIGNER_INFO(nullptr, &der, size));
  if (!si) return ts;
  ASN1_TYPE* when = PKCS7_get_signed_attribute(si.get(), NID_pkcs9_signingTime);
  // Only these two types are times, so the union is read as an ASN1_TIME only after this check.
  if (when && (when->type == V_ASN1_UTCTIME || when->type == V_ASN1_GENERALIZEDTIME))
    ts.time = TimeOf(reinterpret_cast<const ASN1_TIME*>(when->value.asn1_string));
  // A counter-signature carries no certificates of its own, so its signer is looked up among the
  // outer signature's.
  ts.signer = SignerCertificate(certs, si->issuer_and_serial);
  return ts;
}

// An RFC 3161 time-stamp token: a SignedData of its own over a TSTInfo, which states the time.
TimestampInfo Rfc3161Token(const unsigned char* der, long size) {
  TimestampInfo ts{TimestampKind::Rfc3161, std::nullopt, std::nullopt};
  // The token is a whole ContentInfo; anything that is not signed data gives a timestamp with
  // neither a time nor a signer.
  Pkcs7 token(d2i_PKCS7(nullptr, &der, size));
  if (!token || !PKCS7_type_is_signed(token.get())) return ts;
  std::unique_ptr<TS_TST_INFO, FreeTstInfo> info(PKCS7_to_TS_TST_INFO(token.get()));
  if (info) ts.time = TimeOf(TS_TST_INFO_get_time(info.get()));
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(token.get());
  // Only the token's first signer is looked up, and in the token's own certificates rather than
  // the outer signature's.
  if (signers && sk_PKCS7_SIGNER_INFO_num(signers) > 0)
    ts.signer = SignerCertificate(Certificates(token.get()),
                                  sk_PKCS7_SIGNER_INFO_value(signers, 0)->issuer_and_serial);
  return ts;
}

}  // namespace

// Decodes the SignedData and then walks its signer infos, appending one SignatureInfo each and
// scanning each one's unsigned attributes for timestamps and nested signatures. A nested signature
// recurses into the same vector, so it lands right after the signature that carries it.
bool ReadSignedData(const uint8_t* der, size_t size, int depth, std::vector<SignatureInfo>* out,
                    std::string* problem) {
  const unsigned char* p = der;
  // d2i_PKCS7 takes a long length, so a size beyond LONG_MAX is refused before the call rather
  // than truncated.
  Pkcs7 p7(size <= size_t(LONG_MAX) ? d2i_PKCS7(nullptr, &p, long(size)) : nullptr);
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign) {
    *problem = "not a PKCS #7 SignedData";
    return false;
  }
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
  STACK_OF(X509)* certs = Certificates(p7.get());
  for (int i = 0; signers && i < sk_PKCS7_SIGNER_INFO_num(signers); ++i) {
    // The count is of out as a whole, which nested calls share, so many shallow signatures and
    // deep nesting both stop at MaxSignatures.
    if (out->size() >= MaxSignatures) {
      *problem = "more than " + std::to_string(MaxSignatures) + " signatures";
      return false;
    }
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, i);
    SignatureInfo s;
    s.nested = depth > 0;
    X509_ALGOR* digest = nullptr;
    PKCS7_SIGNER_INFO_get0_algs(si, nullptr, &digest, nullptr);
    if (digest) s.digestOid = Dotted(digest->algorithm);
    s.signer = SignerCertificate(certs, si->issuer_and_serial);
    // The new signature is kept by index, not by reference: the recursive call below appends to
    // out and may reallocate it.
    size_t at = out->size();
    out->push_back(std::move(s));

    STACK_OF(X509_ATTRIBUTE)* unsigned_ = si->unauth_attr;
    for (int a = 0; unsigned_ && a < sk_X509_ATTRIBUTE_num(unsigned_); ++a) {
      X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(unsigned_, a);
      std::string oid = Dotted(X509_ATTRIBUTE_get0_object(attribute));
      // Each value of a multi-valued attribute is handled. A value that is not a SEQUENCE is
      // skipped without a problem.
      for (int v = 0; v < X509_ATTRIBUTE_count(attribute); ++v) {
        const unsigned char* value;
        long length;
        if (!SequenceBytes(X509_ATTRIBUTE_get0_type(attribute, v), &value, &length)) continue;
        if (oid == CounterSignatureOid) {
          (*out)[at].timestamps.push_back(CounterSignature(value, length, certs));
        } else if (oid == Rfc3161TimestampOid) {
          (*out)[at].timestamps.push_back(Rfc3161Token(value, length));
        } else if (oid == NestedSignatureOid) {
          // Depth is 0 for the certificate table's entry, so nested signatures are read down to
          // depth MaxNesting; one level further fails the whole read.
          if (depth + 1 > MaxNesting) {
            *problem = "signatures nested more than " + std::to_string(MaxNesting) + " deep";
            return false;
          }
          std::string why;
          // A nested failure ends the outer read too, with a prefix added at each level, so a deep
          // failure reads as a chain of prefixes. Signatures already appended stay in out.
          if (!ReadSignedData(value, size_t(length), depth + 1, out, &why)) {
            *problem = "a nested signature: " + why;
            return false;
          }
        }
      }
    }
  }
  return true;
}

}  // namespace tool
