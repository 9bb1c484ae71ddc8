/*
 * Renders a SignatureTable in two views: the text section of sfx check's report and the JSON
 * signatures object. Tables map digest and name-attribute identifiers to short names, and NameText
 * and TimeText format names and times for both views. In the text view, names and the problem go
 * through PrintablePath. Neither view claims that any signature is verified.
 */
#include "tools/signature_report.h"

#include <cstdio>
#include <string_view>

#include "tools/printable_path.h"

namespace tool {

namespace {

// What the report says it is not: a verdict on trust.
constexpr const char* ReadNotVerified =
    "read, not verified: whether the signature matches the package and its certificate is trusted "
    "is for osslsigncode verify or signtool verify to say";

struct Named {
  const char* oid;
  const char* name;
};

// Dotted identifiers, compared as strings against what the readers produce; an identifier missing
// from this table is shown as itself.
constexpr Named Digests[] = {
    {"1.2.840.113549.2.5", "md5"},           {"1.3.14.3.2.26", "sha1"},
    {"2.16.840.1.101.3.4.2.1", "sha256"},    {"2.16.840.1.101.3.4.2.2", "sha384"},
    {"2.16.840.1.101.3.4.2.3", "sha512"},    {"2.16.840.1.101.3.4.2.4", "sha224"},
    {"2.16.840.1.101.3.4.2.8", "sha3-256"},  {"2.16.840.1.101.3.4.2.9", "sha3-384"},
    {"2.16.840.1.101.3.4.2.10", "sha3-512"},
};

// Short names for distinguished-name attributes. Any other attribute is shown as OID. followed by
// its identifier.
constexpr Named Attributes[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "S"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.5", "SERIALNUMBER"},
    {"2.5.4.12", "T"},
    {"2.5.4.42", "G"},
    {"2.5.4.4", "SN"},
    {"2.5.4.43", "I"},
    {"1.2.840.113549.1.9.1", "E"},
    {"0.9.2342.19200300.100.1.25", "DC"},
};

// Linear search; the first match wins, and the result is nullptr when nothing matches.
const char* Lookup(const Named* table, size_t n, const std::string& oid) {
  for (size_t i = 0; i < n; ++i)
    if (oid == table[i].oid) return table[i].name;
  return nullptr;
}

// A value that would read as more than one, quoted as Windows quotes it (quotes doubled).
std::string Quoted(const std::string& value) {
  // A value is quoted when it starts or ends with a space or holds any separator, double quote or
  // newline. Quotes inside are doubled, so Acme, Ltd becomes "Acme, Ltd" and say "hi" becomes "say
  // ""hi""". An empty value stays bare.
  bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  for (char c : value) quote = quote || std::string_view(",+=\"\n<>#;").find(c) != std::string_view::npos;
  if (!quote) return value;
  std::string out = "\"";
  for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string Line(const char* label, const std::string& value, int indent = 4) {
  std::string line(size_t(indent), ' ');
  line += label;
  // resize pads the label to column 18 so that values line up. It also cuts, so indent plus label
  // must stay under 18: "serial number" at indent 4 ends at column 17.
  line.resize(18, ' ');
  return line + value + "\n";
}

std::string ShownTime(const UtcTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

const char* KindName(TimestampKind kind) {
  return kind == TimestampKind::Rfc3161 ? "rfc3161" : "authenticode";
}

void WriteCertificate(JsonWriter& json, const std::optional<CertificateInfo>& c) {
  if (!c) {
    json.Null();
    return;
  }
  json.BeginObject()
      .Key("subject")
      .String(NameText(c->subject))
      .Key("issuer")
      .String(NameText(c->issuer))
      .Key("serial_number")
      .String(c->serial)
      .Key("not_before")
      .String(TimeText(c->notBefore))
      .Key("not_after")
      .String(TimeText(c->notAfter))
      .EndObject();
}

}  // namespace

std::string DigestName(const std::string& oid) {
  const char* name = Lookup(Digests, std::size(Digests), oid);
  return name ? name : oid;
}

std::string NameText(const std::vector<NameAttribute>& name) {
  std::string text;
  // Attributes are written last-stored first, so a name stored as C=SE, O=Acme, CN=Acme gives
  // "CN=Acme, O=Acme, C=SE".
  for (auto a = name.rbegin(); a != name.rend(); ++a) {
    const char* shortName = Lookup(Attributes, std::size(Attributes), a->oid);
    if (!text.empty()) text += ", ";
    text += (shortName ? std::string(shortName) : "OID." + a->oid) + "=" + Quoted(a->value);
  }
  return text;
}

std::string TimeText(const UtcTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

bool AllTimestamped(const SignatureTable& table) {
  // A table with no signatures counts as not timestamped. A signature counts only if one of its
  // timestamps has a readable time, so a timestamp without a time does not help.
  if (table.signatures.empty()) return false;
  for (const SignatureInfo& s : table.signatures) {
    bool timed = false;
    for (const TimestampInfo& t : s.timestamps) timed = timed || t.time.has_value();
    if (!timed) return false;
  }
  return true;
}

std::string SignatureReport(const SignatureTable& table) {
  // An unsigned package adds nothing to the report.
  if (!table.present) return "";
  std::string report =
      "signatures: as read, none verified (osslsigncode verify or signtool verify checks them)\n";
  int number = 0;
  for (const SignatureInfo& s : table.signatures) {
    ++number;
    report += "  signature " + std::to_string(number) + (s.nested ? " (nested)" : "") + "\n";
    report += Line("digest", DigestName(s.digestOid));
    if (s.signer) {
      report += Line("signer", PrintablePath(NameText(s.signer->subject)));
      report += Line("issuer", PrintablePath(NameText(s.signer->issuer)));
      report += Line("serial number", s.signer->serial);
      report +=
          Line("valid", "from " + ShownTime(s.signer->notBefore) + " to " + ShownTime(s.signer->notAfter));
    } else {
      report += Line("signer", "(its certificate is not in the signature)");
    }
    // The missing-timestamp note is written only for a signature with no timestamps. Otherwise
    // each timestamp gets its own line, followed by its signer's subject, indented further, when
    // that signer is known.
    if (s.timestamps.empty())
      report += Line("timestamp", "none (the signature stops validating when the certificate expires)");
    for (const TimestampInfo& t : s.timestamps) {
      std::string kind = t.kind == TimestampKind::Rfc3161 ? "RFC 3161" : "Authenticode";
      report += Line("timestamp", kind + ", " + (t.time ? ShownTime(*t.time) : "no time that can be read"));
      if (t.signer) report += Line("by", PrintablePath(NameText(t.signer->subject)), 6);
    }
  }
  // The problem follows the signatures read before it, so a report can show some signatures and
  // then say why the rest were not read.
  if (!table.problem.empty()) report += "  not read: " + PrintablePath(table.problem) + "\n";
  return report;
}

void WriteSignatures(JsonWriter& json, const SignatureTable& table) {
  json.BeginObject().Key("signed").Bool(table.present);
  json.Key("certificate_table");
  if (table.present)
    json.BeginObject().Key("offset").Number(table.offset).Key("size").Number(table.size).EndObject();
  else
    json.Null();
  // verified is always false, matching the text report's heading.
  json.Key("verified").Bool(false).Key("note").String(ReadNotVerified);
  json.Key("list").BeginArray();
  for (const SignatureInfo& s : table.signatures) {
    bool timestamped = false;
    // The same rule as AllTimestamped, applied to one signature.
    for (const TimestampInfo& t : s.timestamps) timestamped = timestamped || t.time.has_value();
    json.BeginObject().Key("nested").Bool(s.nested).Key("digest_algorithm").String(DigestName(s.digestOid));
    json.Key("signer");
    WriteCertificate(json, s.signer);
    json.Key("timestamped").Bool(timestamped).Key("timestamps").BeginArray();
    for (const TimestampInfo& t : s.timestamps) {
      json.BeginObject().Key("kind").String(KindName(t.kind)).Key("time");
      if (t.time)
        json.String(TimeText(*t.time));
      else
        json.Null();
      json.Key("signer");
      WriteCertificate(json, t.signer);
      json.EndObject();
    }
    json.EndArray().EndObject();
  }
  json.EndArray();
  // An empty problem is written as null rather than as an empty string.
  json.Key("problem").OptionalString(table.problem.empty() ? std::nullopt
                                                           : std::optional<std::string>(table.problem));
  json.EndObject();
}

}  // namespace tool
