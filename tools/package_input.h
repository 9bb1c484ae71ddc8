// What the reading commands accept: a package, which must pass its integrity trailer before
// anything of it is listed, tested or written, or a bare ARJ archive, which has no trailer and
// is told apart by a valid main header at its very first byte. Every reading command comes
// through here, so that no command reads a damaged package as if it were an archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/signature_table.h"
#include "tools/trailer_check.h"

namespace tool {

enum class InputKind { Package, BareArchive };

// True when `bytes` start with a header the installer's reader accepts: the header id, a
// size from the fixed fields up to the largest header, and a matching header CRC-32.
bool StartsWithMainHeader(const uint8_t* bytes, size_t size);

struct Input {
  InputKind kind;
  std::string trailerReport;  // the trailer check's report ("no trailer" for a bare archive)
  // A package's resource 4444/2, the installer's texts, found as the installer finds it;
  // none for a bare archive or a package made before the resource existed.
  std::optional<std::vector<uint8_t>> texts;
  TrailerVerdict trailer;     // a package's
  SignatureTable signatures;  // a signed package's certificate table, read
  uint64_t size = 0;          // the file's
  uint64_t archiveSize = 0;   // resource 4444/1's, or the whole bare archive; 0 when not found
  std::string sha256;         // the file's, with `digest`
};

// Reads the regular file PATH, tells a package from a bare archive and checks a package
// against its trailer; with `load`, the file then becomes the running module. A file that
// cannot be read, or a package that fails its trailer, is reported on standard error and
// gives false. With `digest` the file's SHA-256 is taken too.
bool OpenInput(const std::string& path, bool load, Input* input, bool digest = false);

}  // namespace tool
