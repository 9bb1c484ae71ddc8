// What sfx check says of a package's signatures, as text and in --json: one place for both
// platforms' readers, so that sfx and sfx.exe say the same.
#pragma once

#include <string>

#include "tools/json_writer.h"
#include "tools/signature_table.h"

namespace tool {

// The signatures' section of sfx check's report; "" for a package that is not signed.
std::string SignatureReport(const SignatureTable& table);

// The "signatures" object of a --json document (its key written by the caller).
void WriteSignatures(JsonWriter& json, const SignatureTable& table);

// "sha256" and the like for a digest algorithm's object identifier; the identifier itself
// for one without a name here.
std::string DigestName(const std::string& oid);

// A distinguished name as Windows and RFC 4514 show it: the most specific attribute first
// ("CN=Acme, O=\"Acme, Ltd\", C=SE"), attributes without a short name by their identifier, a
// value with a separator in it quoted.
std::string NameText(const std::vector<NameAttribute>& name);

// "2025-01-31T12:00:00Z".
std::string TimeText(const UtcTime& t);

// Whether every signature of `table` carries a timestamp with a time (false when there is none).
bool AllTimestamped(const SignatureTable& table);

}  // namespace tool
