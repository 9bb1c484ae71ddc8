// The --json documents of list, test, check and pack: the package's keys and its entries, in
// one place so that every command names a thing the same way (documented in docs/sfx.1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pack/installer_texts.h"
#include "tools/json_writer.h"
#include "tools/package_input.h"

namespace tool {

// One entry as the archive's header states it.
struct EntryFacts {
  std::string name;  // as stored (Windows-1252)
  uint32_t size, packedSize, crc32;
  int method;
  uint32_t dosTime;
};

// The entry as the installer reads its header, from the header just read.
EntryFacts CurrentEntry();

// A DOS date and time as "YYYY-MM-DD HH:MM:SS" (with `separator` between the two); nullopt
// for a stamp that names no real time (month 15, hour 31), which the installer does not set.
std::optional<std::string> DosTimeText(uint32_t stamp, char separator);

// A stored name, Windows-1252, as UTF-8; the five bytes that code page leaves undefined
// become the C1 controls of the same value, as Windows converts them.
std::string Windows1252ToUtf8(const std::string& text);

// The keys of an entry's object (it is opened and ended by the caller).
void WriteEntryKeys(JsonWriter& json, const EntryFacts& entry);

// The installer's texts as a "installer" value: an object, or null for a bare archive.
void WriteInstallerTexts(JsonWriter& json, const std::optional<pack::InstallerTexts>& texts,
                         const char* source);

// The package's keys, into the open document object: kind, size, sha256, archive_size,
// trailer, installer and signatures.
void WritePackageKeys(JsonWriter& json, const Input& input);

// The document, printed on standard output.
void PrintJson(const JsonWriter& json);

}  // namespace tool
