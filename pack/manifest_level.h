// What a program's application manifest asks of User Account Control: the level attribute of
// its requestedExecutionLevel element, and whether it wants UI access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pack {

// Larger manifests are not read: real ones are a few KiB.
constexpr size_t LargestManifest = 1 << 20;

struct RequestedLevel {
  // Why the bytes could not be read as a manifest ("" when they could): too large, not UTF-8
  // or UTF-16 text, or not well-formed where the scan had to look.
  std::string unreadable;
  bool stated = false;    // a requestedExecutionLevel element was found
  bool hasLevel = false;  // ... with a level attribute
  std::string level;      // that attribute's value as written (ASCII; other characters as 0x80)
  bool uiAccess = false;  // its uiAccess attribute says true
};

// Reads a manifest's bytes as Windows does: UTF-8, or UTF-16 when a byte-order mark says so
// (a UTF-8 mark is skipped). The XML is scanned, not parsed: comments, processing
// instructions, CDATA sections and declarations are skipped whole; a document type's entities
// are never expanded and an attribute's value is taken as written; the element is known by
// its local name, whatever namespace prefix it carries. The first such element counts.
// Runs in time linear in `size` and reads no byte outside [bytes, bytes + size).
RequestedLevel ReadRequestedLevel(const uint8_t* bytes, size_t size);

// Whether `level` is `name`, compared as Windows compares manifest values: without case.
bool LevelIs(const std::string& level, const char* name);

}  // namespace pack
