/*
 * Reads an input file whole, refusing it at 2 GiB or more, and classifies it. Bytes that open with
 * a valid main header are a bare archive; anything else must pass the trailer check as a package.
 * For a package it then reads the certificate table and finds the payload and texts resources.
 * Only after these checks does `load` make the bytes the running module, so nothing is loaded from
 * a package that fails its trailer.
 */
#include "tools/package_input.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "common/state.h"
#include "pack/pe_resource_writer.h"
#include "tools/printable_path.h"
#include "tools/sha256.h"
#include "tools/trailer_check.h"
#include "win32/host.h"
#include "win32/pe_resources.h"

namespace tool {

namespace {
// The installer's positions and sizes are signed 32-bit: at 2 GiB a file can be neither
// checked nor read, and refusing it before reading keeps memory bounded.
constexpr uint64_t InputSizeLimit = uint64_t(1) << 31;
}  // namespace

bool StartsWithMainHeader(const uint8_t* bytes, size_t size) {
  // The id and the size are little-endian 16-bit values.
  if (size < 4 || (bytes[0] | bytes[1] << 8) != HeaderId) return false;
  size_t headerSize = size_t(bytes[2] | bytes[3] << 8);
  // Needs 4 bytes of id and size, then the header, then its 4-byte CRC: a 30-byte header needs at
  // least 38 bytes.
  if (headerSize < FixedFieldsSize || headerSize > HeaderSizeMax || size < 4 + headerSize + 4) return false;
  const uint8_t* header = bytes + 4;
  const uint8_t* stored = header + headerSize;
  uint32_t storedCrc =
      uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16 | uint32_t(stored[3]) << 24;
  // The CRC runs through the shared RunningCrc, so each call builds the table, sets the register
  // to all ones and inverts the result.
  BuildCrcTable();
  RunningCrc = 0xFFFFFFFFu;
  UpdateCrc(header, uint32_t(headerSize));
  return (RunningCrc ^ 0xFFFFFFFFu) == storedCrc;
}

bool OpenInput(const std::string& path, bool load, Input* input, bool digest) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host::ReadRegularFile(path, InputSizeLimit, &bytes, &error)) {
    std::fprintf(stderr, "sfx: %s: %s\n", PrintablePath(path).c_str(), error.c_str());
    return false;
  }
  input->size = bytes.size();
  // The digest covers the whole file as read, trailer included.
  if (digest) {
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    input->sha256 = sha.HexDigest();
  }
  // A file that starts with a valid main header is taken as an archive and never trailer-checked.
  if (StartsWithMainHeader(bytes.data(), bytes.size())) {
    input->kind = InputKind::BareArchive;
    input->archiveSize = bytes.size();
    input->trailerReport = "integrity: no trailer (a bare archive is not checked)\n";
  } else {
    input->kind = InputKind::Package;
    if (!CheckTrailer(bytes, &input->trailerReport, &input->trailer)) {
      std::fputs(input->trailerReport.c_str(), stderr);
      if (load)
        std::fprintf(stderr, "sfx: %s: nothing read from a package that fails its trailer\n",
                     PrintablePath(path).c_str());
      return false;
    }
    // The check has placed the table: it ends the file.
    if (CertificateTableSize != 0)
      input->signatures = ReadSignatureTable(bytes.data() + CertificateTableOffset, CertificateTableSize,
                                             CertificateTableOffset);
    standin::PeResourceSpan archive, texts;
    // archiveSize stays 0 when the payload resource is missing.
    if (standin::FindPeResource(bytes, pack::PayloadType, pack::PayloadId, &archive))
      input->archiveSize = archive.size;
    // The texts are copied out because `bytes` is moved away below.
    if (standin::FindPeResource(bytes, pack::PayloadType, pack::TextsId, &texts))
      input->texts.emplace(bytes.begin() + std::ptrdiff_t(texts.offset),
                           bytes.begin() + std::ptrdiff_t(texts.offset + texts.size));
  }
  if (load) {
    // `bytes` is moved into the loader and is not used after this.
    HMODULE module = host::LoadModuleBytes(std::move(bytes), path);
    host::SetRunningModule(module);
    ModuleInstance = module;
  }
  return true;
}

}  // namespace tool
