/*
 * Serializes ARJ-style headers and entries into one byte buffer for tests. BasicHeader lays out
 * the fixed fields little-endian, pads them to firstHeaderSize, then adds the NUL-terminated name
 * and comment. Header wraps that with the id, a size, a CRC, the extended headers and a zero
 * terminator. ArchiveBuilder appends every piece through Raw, so bytes land in call order:
 * MainHeader, then entries, then End.
 */
#include "tests/support/archive_builder.h"

namespace fixture {

uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // Bitwise CRC without a table: each input byte is shifted out one bit at a time.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// Little-endian; the uint8_t casts keep only the low 16 bits of v.
static void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
static void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

Bytes BasicHeader(const HeaderFields& f, uint32_t dataSize) {
  // A raw replacement ignores every field and dataSize.
  if (f.rawBasic) return *f.rawBasic;
  Bytes b;
  b.push_back(f.firstHeaderSize);
  b.push_back(f.archiverVersion);
  b.push_back(f.extractVersion);
  b.push_back(f.hostOs);
  b.push_back(f.flags);
  b.push_back(f.method);
  b.push_back(f.fileType);
  b.push_back(0);
  Put32(b, f.timeStamp);
  // With dataSize 5 and no override, both size fields read 5.
  Put32(b, f.compressedSize.value_or(dataSize));
  Put32(b, f.originalSize.value_or(dataSize));
  Put32(b, f.fileCrc.value_or(0));
  Put16(b, f.entryPos);
  Put16(b, f.fileMode);
  Put16(b, f.hostData);
  while (b.size() < f.firstHeaderSize) b.push_back(0);
  b.insert(b.end(), f.name.begin(), f.name.end());
  b.push_back(0);
  b.insert(b.end(), f.comment.begin(), f.comment.end());
  b.push_back(0);
  return b;
}

Bytes Header(const HeaderFields& f, uint32_t dataSize) {
  Bytes basic = BasicHeader(f, dataSize);
  Bytes b = {0x60, 0xEA};
  Put16(b, f.headerSize.value_or(uint16_t(basic.size())));
  b.insert(b.end(), basic.begin(), basic.end());
  // The CRC covers only the basic header, not the id or size field.
  Put32(b, f.headerCrc.value_or(Crc32(basic)));
  for (const Bytes& e : f.extended) {
    Put16(b, uint32_t(e.size()));
    b.insert(b.end(), e.begin(), e.end());
    Put32(b, Crc32(e));
  }
  // A zero size ends the extended-header list.
  Put16(b, 0);
  return b;
}

ArchiveBuilder& ArchiveBuilder::Raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

ArchiveBuilder& ArchiveBuilder::MainHeader(const std::string& archiveName) {
  HeaderFields f;
  f.fileType = 2;
  f.name = archiveName;
  f.compressedSize = 0;
  f.originalSize = 0;
  return Raw(Header(f, 0));
}

ArchiveBuilder& ArchiveBuilder::Entry(HeaderFields f, const Bytes& data) {
  // Only stored entries get a computed CRC; other methods keep 0 unless set.
  if (!f.fileCrc && f.method == 0) f.fileCrc = Crc32(data);
  Raw(Header(f, uint32_t(data.size())));
  return Raw(data);
}

ArchiveBuilder& ArchiveBuilder::Stored(const std::string& name, const Bytes& data) {
  HeaderFields f;
  f.name = name;
  return Entry(f, data);
}

ArchiveBuilder& ArchiveBuilder::End() {
  return Raw({0x60, 0xEA, 0, 0});
}

}  // namespace fixture
