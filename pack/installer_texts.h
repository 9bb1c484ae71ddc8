// The installer's texts: resource 4444/2 of every package, the constants the publisher
// chooses. A 32-bit little-endian number of archive entries (the installer's bar counts to
// it), then three UTF-16LE texts, each ended by one zero unit: the question, its caption and
// the work directory's name in %TEMP%. Nothing follows the third text's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pack {

struct InstallerTexts {
  std::u16string question, caption, workDir;
  uint32_t entryCount;
};

// What the installer said and where it worked before publishers chose: the Swedish question
// of Pelox 1.52, "Brantor Self-Extractor" and PELOX$; an entry count of 0.
InstallerTexts DefaultInstallerTexts();

// The resource's bytes. The texts hold no zero unit: each would end its text early.
std::vector<uint8_t> EncodeInstallerTexts(const InstallerTexts& texts);

// nullopt when the bytes are not a well-formed resource: shorter than the count and three
// ended texts, an odd length, a text that does not end inside the bytes, or anything after
// the third text's end.
std::optional<InstallerTexts> DecodeInstallerTexts(const uint8_t* bytes, size_t size);

}  // namespace pack
