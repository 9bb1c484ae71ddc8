// Writes the ARJ archive the installer reads: a main header, one entry per file, the end
// marker, every header with its CRC-32.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pack {

struct SourceFile {
  std::string name;            // bare name as the installer will create it
  std::vector<uint8_t> bytes;  // the contents, unless `path` is set
  uint32_t timeStamp;          // DOS date and time, local
  // When set, the contents are read from this file a segment at a time as they are packed,
  // `size` bytes of it, so that no file is held whole.
  std::string path = {};
  uint64_t size = 0;
};

struct EntryStats {
  std::string name;
  uint32_t originalSize;
  uint32_t packedSize;
  int method;  // as written: 0 when storing was smaller or as small
  uint32_t crc32 = 0;
  uint32_t timeStamp = 0;  // DOS date and time, as written
};

// Builds the archive. `method` 0 stores every file; 1 to 3 compress each file with that
// method and keep it stored when compression does not make it smaller. `progress` is
// called after each entry. `jobs` threads compress segments of the files at the same time;
// the archive is the same for any number. Throws std::runtime_error when a file cannot be
// read or changes while it is packed.
std::vector<uint8_t> WriteArchive(const std::vector<SourceFile>& files, int method,
                                  const std::string& archiveName, uint32_t archiveTime,
                                  const std::function<void(const EntryStats&)>& progress, int jobs = 1);

// Where an archive is written when it is too large to hold: bytes are appended in order, a
// header already written may be rewritten in place once its entry's sizes are known, and an
// entry's bytes may be taken back.
class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  virtual void Append(const uint8_t* bytes, size_t n) = 0;
  virtual void Rewrite(uint64_t at, const uint8_t* bytes, size_t n) = 0;
  // Drops everything from `size` on: an entry that turned out not to shrink is taken back.
  virtual void Truncate(uint64_t size) = 0;
  virtual uint64_t Size() const = 0;
};

// As above, into `sink`: each segment's bytes go to it as soon as they are in order, so no
// entry is held whole.
void WriteArchive(const std::vector<SourceFile>& files, int method, const std::string& archiveName,
                  uint32_t archiveTime, const std::function<void(const EntryStats&)>& progress, int jobs,
                  ArchiveSink& sink);

// The header bytes of one entry (id, size, basic header, CRC, no extended headers).
std::vector<uint8_t> EntryHeaderBytes(const std::string& name, int method, int fileType, uint32_t timeStamp,
                                      uint32_t packedSize, uint32_t originalSize, uint32_t crc);

uint32_t Crc32(const uint8_t* data, size_t n);

}  // namespace pack
