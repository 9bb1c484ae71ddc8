// Builds ARJ archives byte by byte for tests: every header field can be set, including the
// wrong ones, so that tests show exactly what a reader does with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

uint32_t Crc32(const uint8_t* data, size_t n);
inline uint32_t Crc32(const Bytes& b) {
  return Crc32(b.data(), b.size());
}
inline Bytes ToBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

struct HeaderFields {
  uint8_t firstHeaderSize = 30;
  uint8_t archiverVersion = 11;
  uint8_t extractVersion = 1;
  uint8_t hostOs = 0;
  uint8_t flags = 0;
  uint8_t method = 0;
  uint8_t fileType = 0;
  uint32_t timeStamp = 0x5A8C6000;         // 2025-04-12 12:00:00 local
  std::optional<uint32_t> compressedSize;  // default: the data's length
  std::optional<uint32_t> originalSize;    // default: the data's length (stored entries)
  std::optional<uint32_t> fileCrc;         // default: CRC-32 of the data (stored entries)
  uint16_t entryPos = 0;
  uint16_t fileMode = 0x20;
  uint16_t hostData = 0;
  std::string name = "FILE.BIN";
  std::string comment;
  // Extended headers written after the basic header's CRC (each followed by 4 CRC bytes).
  std::vector<Bytes> extended;
  // Raw replacement for the basic header (then the fields above are ignored).
  std::optional<Bytes> rawBasic;
  std::optional<uint32_t> headerCrc;   // default: the right CRC
  std::optional<uint16_t> headerSize;  // default: the basic header's length
};

// The basic header bytes for these fields (fixed part, padding to firstHeaderSize, name,
// NUL, comment, NUL).
Bytes BasicHeader(const HeaderFields& f, uint32_t dataSize);

// id, size, basic header, CRC, extended headers, terminating 0.
Bytes Header(const HeaderFields& f, uint32_t dataSize);

class ArchiveBuilder {
 public:
  ArchiveBuilder& Raw(const Bytes& b);
  ArchiveBuilder& MainHeader(const std::string& archiveName = "PACKAGE.ARJ");
  // A stored entry (method 0) whose data are `data`, unless the fields say otherwise.
  ArchiveBuilder& Entry(HeaderFields f, const Bytes& data);
  ArchiveBuilder& Stored(const std::string& name, const Bytes& data);
  ArchiveBuilder& End();
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace fixture
