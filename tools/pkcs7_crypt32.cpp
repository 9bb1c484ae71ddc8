// The PKCS #7 reader of sfx.exe: Windows' own decoder (crypt32), so that no hand-written
// parser meets the signer's bytes. Built against the real <windows.h>, apart from the
// stand-in's (cmake/tool-windows.cmake).
#include <windows.h>

// After <windows.h>, whose types it takes.
#include <wincrypt.h>

#include <cstdio>
#include <memory>

#include "tools/signature_info.h"

namespace tool {

namespace {

// Both encodings are given, so that one constant serves the certificate and the message calls.
constexpr DWORD Encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr const char* NestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* CounterSignatureOid = "1.2.840.113549.1.9.6";
constexpr const char* Rfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";
constexpr const char* SigningTimeOid = "1.2.840.113549.1.9.5";

// A decode with CRYPT_DECODE_ALLOC_FLAG and no allocator allocates with LocalAlloc, so the result
// must be released with LocalFree.
struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};
template <typename T>
using Decoded = std::unique_ptr<T, LocalFreer>;

// `der` decoded as `type`, in memory the decoder allocates; empty when it cannot be.
template <typename T>
Decoded<T> Decode(LPCSTR type, const BYTE* der, DWORD size) {
  void* out = nullptr;
  DWORD outSize = 0;
  // A single call both sizes and allocates the result; outSize is not needed afterwards.
  if (!CryptDecodeObjectEx(Encoding, type, der, size, CRYPT_DECODE_ALLOC_FLAG, nullptr, &out, &outSize))
    return nullptr;
  return Decoded<T>(static_cast<T*>(out));
}

// Owns a decoded message and the certificate store opened over it. The destructor closes the store
// before the message it came from.
struct Message {
  HCRYPTMSG msg = nullptr;
  HCERTSTORE store = nullptr;
  ~Message() {
    if (store) CertCloseStore(store, 0);
    if (msg) CryptMsgClose(msg);
  }
  bool Open(const BYTE* der, DWORD size) {
    msg = CryptMsgOpenToDecode(Encoding, 0, 0, 0, nullptr, nullptr);
    // TRUE marks this block as the final one: the whole DER is given at once.
    if (!msg || !CryptMsgUpdate(msg, der, size, TRUE)) return false;
    DWORD type = 0, typeSize = sizeof type;
    // Anything but SignedData is refused, so the signer parameters read later exist.
    if (!CryptMsgGetParam(msg, CMSG_TYPE_PARAM, 0, &type, &typeSize) || type != CMSG_SIGNED) return false;
    // The store holds the certificates carried inside the message, where signers are looked up.
    store = CertOpenStore(CERT_STORE_PROV_MSG, Encoding, 0, 0, msg);
    return store != nullptr;
  }
  // Asks for the size first, then fills. An empty vector means the parameter could not be read,
  // and callers treat it as absent. The resize keeps only what the second call reports.
  std::vector<BYTE> Param(DWORD param, DWORD index) const {
    DWORD size = 0;
    if (!CryptMsgGetParam(msg, param, index, nullptr, &size)) return {};
    std::vector<BYTE> bytes(size);
    if (!CryptMsgGetParam(msg, param, index, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
  }
};

std::string Utf8(const wchar_t* text) {
  // The count includes the terminating null, so 1 means an empty string; the resize below drops
  // the null.
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(size_t(n - 1));
  return out;
}

std::optional<UtcTime> TimeOf(const FILETIME& time) {
  SYSTEMTIME t;
  if (!FileTimeToSystemTime(&time, &t)) return std::nullopt;
  return UtcTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// A UTCTime or GeneralizedTime, DER.
std::optional<UtcTime> TimeOf(const BYTE* der, DWORD size) {
  FILETIME time;
  DWORD timeSize = sizeof time;
  if (!CryptDecodeObjectEx(Encoding, X509_CHOICE_OF_TIME, der, size, 0, nullptr, &time, &timeSize))
    return std::nullopt;
  return TimeOf(time);
}

// Flattens every attribute of every RDN in order. Encoded blobs and octet strings hold no wide
// text, so their value is left empty.
std::vector<NameAttribute> NameOf(const CERT_NAME_BLOB& blob) {
  std::vector<NameAttribute> out;
  auto name = Decode<CERT_NAME_INFO>(X509_UNICODE_NAME, blob.pbData, blob.cbData);
  if (!name) return out;
  for (DWORD r = 0; r < name->cRDN; ++r)
    for (DWORD a = 0; a < name->rgRDN[r].cRDNAttr; ++a) {
      const CERT_RDN_ATTR& attr = name->rgRDN[r].rgRDNAttr[a];
      bool text = attr.dwValueType != CERT_RDN_ENCODED_BLOB && attr.dwValueType != CERT_RDN_OCTET_STRING;
      out.push_back({attr.pszObjId ? attr.pszObjId : "",
                     text ? Utf8(reinterpret_cast<const wchar_t*>(attr.Value.pbData)) : std::string()});
    }
  return out;
}

CertificateInfo CertificateOf(PCCERT_CONTEXT cert) {
  const CERT_INFO* info = cert->pCertInfo;
  CertificateInfo c;
  c.subject = NameOf(info->Subject);
  c.issuer = NameOf(info->Issuer);
  // Stored least significant byte first.
  int at = int(info->SerialNumber.cbData) - 1;
  while (at > 0 && info->SerialNumber.pbData[at] == 0) --at;
  for (; at >= 0; --at) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", info->SerialNumber.pbData[at]);
    c.serial += hex;
  }
  if (auto t = TimeOf(info->NotBefore)) c.notBefore = *t;
  if (auto t = TimeOf(info->NotAfter)) c.notAfter = *t;
  return c;
}

std::optional<CertificateInfo> SignerCertificate(HCERTSTORE store, const CERT_NAME_BLOB& issuer,
                                                 const CRYPT_INTEGER_BLOB& serial) {
  CERT_INFO id{};
  id.Issuer = issuer;
  id.SerialNumber = serial;
  // Looks the certificate up by issuer and serial in the message's own store; nullopt when the
  // message does not carry it.
  PCCERT_CONTEXT cert = CertGetSubjectCertificateFromStore(store, Encoding, &id);
  if (!cert) return std::nullopt;
  CertificateInfo c = CertificateOf(cert);
  CertFreeCertificateContext(cert);
  return c;
}

// An Authenticode counter-signature: a signer info over the signature, whose signing time is
// the time stamped; its certificate is among the signature's own.
TimestampInfo CounterSignature(const CRYPT_ATTR_BLOB& value, HCERTSTORE store) {
  // If the value cannot be decoded, time and signer both stay empty.
  TimestampInfo ts{TimestampKind::Authenticode, std::nullopt, std::nullopt};
  auto si = Decode<CMSG_SIGNER_INFO>(PKCS7_SIGNER_INFO, value.pbData, value.cbData);
  if (!si) return ts;
  for (DWORD a = 0; a < si->AuthAttrs.cAttr; ++a) {
    const CRYPT_ATTRIBUTE& attr = si->AuthAttrs.rgAttr[a];
    // Only the first value of a signing-time attribute is read, and a later one replaces an
    // earlier one.
    if (attr.pszObjId && std::string(attr.pszObjId) == SigningTimeOid && attr.cValue > 0)
      ts.time = TimeOf(attr.rgValue[0].pbData, attr.rgValue[0].cbData);
  }
  ts.signer = SignerCertificate(store, si->Issuer, si->SerialNumber);
  return ts;
}

// An RFC 3161 time-stamp token: a SignedData of its own over a TSTInfo, whose fifth field,
// genTime, is the time stamped. The TSTInfo is split into its fields by the decoder (its own
// structure for it needs Windows 8).
TimestampInfo Rfc3161Token(const CRYPT_ATTR_BLOB& value) {
  TimestampInfo ts{TimestampKind::Rfc3161, std::nullopt, std::nullopt};
  Message token;
  if (!token.Open(value.pbData, value.cbData)) return ts;
  std::vector<BYTE> content = token.Param(CMSG_CONTENT_PARAM, 0);
  // Windows gives the TSTInfo itself; Wine the OCTET STRING that holds it.
  Decoded<CRYPT_DATA_BLOB> octets;
  const BYTE* info = content.data();
  DWORD infoSize = DWORD(content.size());
  // 0x04 is the DER tag of an OCTET STRING; only content that begins with it is unwrapped, and
  // other content is read as it is.
  if (!content.empty() && content[0] == 0x04 &&
      (octets = Decode<CRYPT_DATA_BLOB>(X509_OCTET_STRING, info, infoSize))) {
    info = octets->pbData;
    infoSize = octets->cbData;
  }
  if (infoSize)
    if (auto fields = Decode<CRYPT_SEQUENCE_OF_ANY>(X509_SEQUENCE_OF_ANY, info, infoSize))
      if (fields->cValue >= 5) ts.time = TimeOf(fields->rgValue[4].pbData, fields->rgValue[4].cbData);
  // Only the token's first signer is read.
  std::vector<BYTE> signer = token.Param(CMSG_SIGNER_INFO_PARAM, 0);
  if (!signer.empty()) {
    // The signer info's pointers point into the same buffer, so `signer` must outlive every use of
    // `si`.
    auto* si = reinterpret_cast<const CMSG_SIGNER_INFO*>(signer.data());
    ts.signer = SignerCertificate(token.store, si->Issuer, si->SerialNumber);
  }
  return ts;
}

}  // namespace

// Appends one SignatureInfo for each signer, and recurses into nested signatures with depth + 1,
// where depth 0 is the outermost. On failure, entries already appended stay in `out`.
bool ReadSignedData(const uint8_t* der, size_t size, int depth, std::vector<SignatureInfo>* out,
                    std::string* problem) {
  Message message;
  // Refuses sizes above 2^31 − 1 before narrowing to DWORD.
  if (size > 0x7FFFFFFF || !message.Open(der, DWORD(size))) {
    *problem = "not a PKCS #7 SignedData";
    return false;
  }
  DWORD count = 0, countSize = sizeof count;
  // A count that cannot be read counts as no signers: nothing is added and the call succeeds.
  if (!CryptMsgGetParam(message.msg, CMSG_SIGNER_COUNT_PARAM, 0, &count, &countSize)) count = 0;
  for (DWORD i = 0; i < count; ++i) {
    // `out` is shared with nested calls, so MaxSignatures limits the total at every depth.
    if (out->size() >= MaxSignatures) {
      *problem = "more than " + std::to_string(MaxSignatures) + " signatures";
      return false;
    }
    std::vector<BYTE> bytes = message.Param(CMSG_SIGNER_INFO_PARAM, i);
    // An unreadable signer is skipped, without a problem reported.
    if (bytes.empty()) continue;
    auto* si = reinterpret_cast<const CMSG_SIGNER_INFO*>(bytes.data());
    SignatureInfo s;
    s.nested = depth > 0;
    if (si->HashAlgorithm.pszObjId) s.digestOid = si->HashAlgorithm.pszObjId;
    s.signer = SignerCertificate(message.store, si->Issuer, si->SerialNumber);
    // Kept as an index because the nested calls below push into `out` and may reallocate it, which
    // would leave a reference dangling.
    size_t at = out->size();
    out->push_back(std::move(s));

    for (DWORD a = 0; a < si->UnauthAttrs.cAttr; ++a) {
      const CRYPT_ATTRIBUTE& attr = si->UnauthAttrs.rgAttr[a];
      std::string oid = attr.pszObjId ? attr.pszObjId : "";
      for (DWORD v = 0; v < attr.cValue; ++v) {
        const CRYPT_ATTR_BLOB& value = attr.rgValue[v];
        if (oid == CounterSignatureOid) {
          (*out)[at].timestamps.push_back(CounterSignature(value, message.store));
        } else if (oid == Rfc3161TimestampOid) {
          (*out)[at].timestamps.push_back(Rfc3161Token(value));
        } else if (oid == NestedSignatureOid) {
          // Checked before recursing, so no call ever runs deeper than MaxNesting.
          if (depth + 1 > MaxNesting) {
            *problem = "signatures nested more than " + std::to_string(MaxNesting) + " deep";
            return false;
          }
          std::string why;
          // Nested signatures are appended after their parent's entry, which makes the list
          // depth-first.
          if (!ReadSignedData(value.pbData, value.cbData, depth + 1, out, &why)) {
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
