// Small PE images of programs, made field by field, for the tests of what sfx pack makes of a
// SETUP.EXE: the headers a linker writes, one section, and the manifest as resource 24/1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// The program to make, field by field: Program().Subsystem(3).Manifest(m).Image(). Without
// settings, a 32-bit Windows GUI program (i386, PE32) with no manifest.
class Program {
 public:
  Program& Machine(uint16_t v) { return machine_ = v, *this; }
  Program& Wide() { return magic_ = 0x20B, *this; }  // a PE32+ optional header
  Program& Characteristics(uint16_t v) { return characteristics_ = v, *this; }
  Program& Subsystem(uint16_t v) { return subsystem_ = v, *this; }
  // RT_MANIFEST 1's bytes; without, the section holds code and the image no resources.
  Program& Manifest(std::vector<uint8_t> v) { return manifest_ = std::move(v), *this; }
  // The size the manifest's data entry claims, in place of the manifest's own.
  Program& ClaimedManifestSize(uint32_t v) { return claimedManifestSize_ = v, *this; }
  // Bytes after the section, as a signature or appended data would be.
  Program& Overlay(std::vector<uint8_t> v) { return overlay_ = std::move(v), *this; }

  std::vector<uint8_t> Image() const;

 private:
  uint16_t machine_ = 0x014C;          // i386
  uint16_t magic_ = 0x10B;             // PE32
  uint16_t characteristics_ = 0x0102;  // an executable image for a 32-bit machine
  uint16_t subsystem_ = 2;             // Windows GUI
  std::optional<std::vector<uint8_t>> manifest_;
  std::optional<uint32_t> claimedManifestSize_;
  std::vector<uint8_t> overlay_;
};

// A manifest as a linker embeds one, UTF-8, asking for `level`.
std::vector<uint8_t> LevelManifest(const std::string& level);

// Where the image's section's data starts: everything before it is headers.
constexpr size_t ProgramSectionOffset = 0x200;

}  // namespace fixture
