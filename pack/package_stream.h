// A package written into its file while the archive is being made, so that neither the
// archive nor the package is ever held whole: the archive goes straight to its place in the
// stub's resource section, and the stub's part, whose sizes depend on the archive's, the
// image checksum and the trailer are written once the archive is complete. The bytes are
// those BuildPackage gives for the same stub, archive and branding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/pe_resource_writer.h"

namespace pack {

// Where a package is written: a file written at offsets and read back. Its operations throw
// std::runtime_error when the file cannot be written or read.
class PackageOutput {
 public:
  virtual ~PackageOutput() = default;
  virtual void WriteAt(uint64_t at, const uint8_t* bytes, size_t n) = 0;
  virtual void ReadAt(uint64_t at, uint8_t* bytes, size_t n) = 0;
  // Cuts or extends the file to `n` bytes.
  virtual void SetLength(uint64_t n) = 0;
};

// The archive sink of one package: Start, the archive writer's bytes, Finish.
class PackageStream : public ArchiveSink {
 public:
  explicit PackageStream(PackageOutput& output) : output_(output) {}

  // Lays out the stub with `changes` and room for the archive. False, with the reason in
  // *error, when the stub cannot take them: nothing has then been written.
  bool Start(const std::vector<uint8_t>& stub, const std::vector<ResourceChange>& changes,
             std::string* error);

  // The archive, at its place in the file.
  void Append(const uint8_t* bytes, size_t n) override;
  void Rewrite(uint64_t at, const uint8_t* bytes, size_t n) override;
  void Truncate(uint64_t size) override;
  uint64_t Size() const override { return archiveSize_; }

  // Writes the stub's part for the archive's final size, the rest of the section, the image
  // checksum and the trailer. Returns the package's size, or 0 with the reason in *error when
  // the archive makes the package too large.
  uint64_t Finish(std::string* error);

 private:
  PackageOutput& output_;
  std::vector<uint8_t> stub_;
  std::vector<ResourceChange> changes_;
  uint64_t archiveAt_ = 0, archiveSize_ = 0;
};

// The stream's files written to memory: for tests and for callers that want the bytes.
class MemoryOutput : public PackageOutput {
 public:
  void WriteAt(uint64_t at, const uint8_t* bytes, size_t n) override;
  void ReadAt(uint64_t at, uint8_t* bytes, size_t n) override;
  void SetLength(uint64_t n) override { bytes.resize(size_t(n)); }
  std::vector<uint8_t> bytes;
};

}  // namespace pack
