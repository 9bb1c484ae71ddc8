#include "pack/archive_writer.h"

#include <algorithm>

#include "archive/crc_output.h"
#include "pack/encoder/encode.h"

namespace pack {

namespace {

// What the installer accepts: an extract version of at most 3, no flags, file type 0 or 1.
constexpr uint8_t ArchiverVersion = 11;
constexpr uint8_t ExtractVersion = 1;
constexpr uint8_t HostMsDos = 0;
constexpr uint8_t FixedHeaderSize = 30;
constexpr uint16_t ArchiveAttribute = 0x20;

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

// The installer's own CRC-32, so that the sums written are the sums it compares.
uint32_t Crc32(const uint8_t* data, size_t n) {
  BuildCrcTable();
  RunningCrc = 0xFFFFFFFFu;
  for (size_t done = 0; done < n;) {
    uint32_t piece = uint32_t(std::min<size_t>(n - done, 1u << 30));
    UpdateCrc(data + done, piece);
    done += piece;
  }
  return RunningCrc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> EntryHeaderBytes(const std::string& name, int method, int fileType, uint32_t timeStamp,
                                      uint32_t packedSize, uint32_t originalSize, uint32_t crc) {
  std::vector<uint8_t> basic = {
      FixedHeaderSize, ArchiverVersion, ExtractVersion, HostMsDos, 0, uint8_t(method), uint8_t(fileType), 0};
  Put32(basic, timeStamp);
  Put32(basic, packedSize);
  Put32(basic, originalSize);
  Put32(basic, crc);
  Put16(basic, 0);  // the name has no directory part
  Put16(basic, fileType == 2 ? 0 : ArchiveAttribute);
  Put16(basic, 0);
  basic.insert(basic.end(), name.begin(), name.end());
  basic.push_back(0);
  basic.push_back(0);  // no comment

  std::vector<uint8_t> header = {0x60, 0xEA};
  Put16(header, uint32_t(basic.size()));
  header.insert(header.end(), basic.begin(), basic.end());
  Put32(header, Crc32(basic.data(), basic.size()));
  Put16(header, 0);  // no extended headers
  return header;
}

std::vector<uint8_t> WriteArchive(const std::vector<SourceFile>& files, int method,
                                  const std::string& archiveName, uint32_t archiveTime,
                                  const std::function<void(const EntryStats&)>& progress) {
  // The main header's size field carries the archive's time as well; the installer reads
  // nothing of it.
  std::vector<uint8_t> out = EntryHeaderBytes(archiveName, 0, 2, archiveTime, archiveTime, 0, 0);
  for (const SourceFile& f : files) {
    std::vector<uint8_t> packed;
    int used = 0;
    if (method != 0 && !f.bytes.empty()) {
      packed = EncodeEntry(f.bytes.data(), f.bytes.size(), method);
      if (packed.size() < f.bytes.size()) used = method;
    }
    const std::vector<uint8_t>& data = used ? packed : f.bytes;
    uint32_t crc = Crc32(f.bytes.data(), f.bytes.size());
    std::vector<uint8_t> header =
        EntryHeaderBytes(f.name, used, 0, f.timeStamp, uint32_t(data.size()), uint32_t(f.bytes.size()), crc);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), data.begin(), data.end());
    if (progress) progress({f.name, uint32_t(f.bytes.size()), uint32_t(data.size()), used});
  }
  out.insert(out.end(), {0x60, 0xEA, 0, 0});
  return out;
}

}  // namespace pack
