// The installer's own extraction loop, entry by entry, with what became of each entry as the
// installer showed it: for sfx extract and sfx test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/package_json.h"

namespace tool {

enum class Outcome { Extracted, CrcError, Refused, UnsafeName, NotWritable, Declined, Unsupported };

struct EntryResult {
  std::string name;  // the stored name
  Outcome outcome;
  std::string why;   // for Refused, UnsafeName and Unsupported: what the installer refused
  uint32_t size;     // original size
  EntryFacts facts;  // as its header states it
};

bool Succeeded(Outcome o);
const char* Describe(Outcome o);

// Opens the archive in the running module and extracts every entry into the current
// directory with the installer's code, calling `each` after every entry. When the run ends
// inside an entry (damaged data, a failed read or write), the entry is named on standard
// error with the reason, and the file it left incomplete is removed.
void WalkEntries(const std::function<void(const EntryResult&)>& each);

}  // namespace tool
