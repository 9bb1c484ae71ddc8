#include "pack/archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "archive/crc_output.h"
#include "pack/encoder/encode.h"
#include "pack/ordered_jobs.h"
#include "win32/host_fs.h"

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

namespace {

const std::string& Shown(const SourceFile& f) {
  return f.path.empty() ? f.name : f.path;
}

uint32_t SourceSize(const SourceFile& f) {
  return uint32_t(f.path.empty() ? f.bytes.size() : f.size);
}

// Bytes [begin, end) of a file's contents.
void ReadRange(const SourceFile& f, uint64_t begin, uint64_t end, std::vector<uint8_t>& out) {
  out.resize(size_t(end - begin));
  if (f.path.empty()) {
    std::copy(f.bytes.begin() + std::ptrdiff_t(begin), f.bytes.begin() + std::ptrdiff_t(end), out.begin());
    return;
  }
  int fd = hostfs::Open(f.path, hostfs::ForRead);
  if (fd < 0) throw std::runtime_error("cannot read " + f.path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < out.size()) {
    int64_t got = hostfs::ReadAt(fd, out.data() + done, out.size() - done, begin + done);
    if (got <= 0) {
      int why = errno;
      hostfs::Close(fd);
      if (got == 0) throw std::runtime_error(f.path + " became shorter while it was packed");
      throw std::runtime_error("cannot read " + f.path + ": " + std::strerror(why));
    }
    done += size_t(got);
  }
  // The file's last bytes: one more would mean it grew, and what is packed would be a file
  // that never was, cut where the listing happened to see its end.
  if (end == f.size) {
    uint8_t more;
    int64_t got = hostfs::ReadAt(fd, &more, 1, end);
    if (got != 0) {
      int why = errno;
      hostfs::Close(fd);
      if (got > 0) throw std::runtime_error(f.path + " became longer while it was packed");
      throw std::runtime_error("cannot read " + f.path + ": " + std::strerror(why));
    }
  }
  hostfs::Close(fd);
}

uint32_t AddCrc(uint32_t crc, const uint8_t* data, size_t n) {
  RunningCrc = crc;
  for (size_t done = 0; done < n;) {
    uint32_t piece = uint32_t(std::min<size_t>(n - done, 1u << 30));
    UpdateCrc(data + done, piece);
    done += piece;
  }
  return RunningCrc;
}

// One segment of one file to compress; a file with nothing to compress has one piece that
// does no work.
struct Piece {
  size_t file;
  uint64_t begin, end;  // the segment, without the bytes before it
  bool first, last, compress;
};

struct PieceResult {
  std::vector<uint8_t> input;  // the bytes before the segment that it may reach, then the segment
  size_t dictionary = 0;       // how many of `input` come before the segment
  encoder::SegmentBits bits;
};

// Several segments per worker may wait to be written; more would only hold memory.
constexpr size_t kPiecesAheadPerJob = 3;
constexpr size_t kStoreCopyBytes = size_t(1) << 20;

}  // namespace

namespace {
class VectorSink : public ArchiveSink {
 public:
  void Append(const uint8_t* bytes, size_t n) override { out.insert(out.end(), bytes, bytes + n); }
  void Rewrite(uint64_t at, const uint8_t* bytes, size_t n) override {
    std::copy(bytes, bytes + n, out.begin() + std::ptrdiff_t(at));
  }
  void Truncate(uint64_t size) override { out.resize(size_t(size)); }
  uint64_t Size() const override { return out.size(); }
  std::vector<uint8_t> out;
};
}  // namespace

std::vector<uint8_t> WriteArchive(const std::vector<SourceFile>& files, int method,
                                  const std::string& archiveName, uint32_t archiveTime,
                                  const std::function<void(const EntryStats&)>& progress, int jobs) {
  VectorSink sink;
  WriteArchive(files, method, archiveName, archiveTime, progress, jobs, sink);
  return std::move(sink.out);
}

void WriteArchive(const std::vector<SourceFile>& files, int method, const std::string& archiveName,
                  uint32_t archiveTime, const std::function<void(const EntryStats&)>& progress, int jobs,
                  ArchiveSink& sink) {
  BuildCrcTable();
  std::vector<Piece> pieces;
  for (size_t i = 0; i < files.size(); ++i) {
    uint64_t size = SourceSize(files[i]);
    if (method == 0 || size == 0) {
      pieces.push_back({i, 0, 0, true, true, false});
      continue;
    }
    for (uint64_t begin = 0; begin < size; begin += encoder::kSegmentBytes) {
      uint64_t end = std::min<uint64_t>(size, begin + encoder::kSegmentBytes);
      pieces.push_back({i, begin, end, begin == 0, end == size, true});
    }
  }

  // The main header's size field carries the archive's time as well; the installer reads
  // nothing of it.
  auto append = [&](const std::vector<uint8_t>& bytes) { sink.Append(bytes.data(), bytes.size()); };
  append(EntryHeaderBytes(archiveName, 0, 2, archiveTime, archiveTime, 0, 0));
  encoder::SegmentJoiner joined;
  bool compressible = true;
  uint64_t headerAt = 0;  // where the current entry's header is
  uint32_t crc = 0;
  std::vector<uint8_t> tail;  // the entry's last bytes so far, which the next segment must start from

  auto work = [&](size_t p) {
    const Piece& piece = pieces[p];
    PieceResult r;
    if (!piece.compress) return r;
    uint64_t from = piece.begin > encoder::kDictionaryBytes ? piece.begin - encoder::kDictionaryBytes : 0;
    ReadRange(files[piece.file], from, piece.end, r.input);
    r.dictionary = size_t(piece.begin - from);
    r.bits = encoder::EncodeSegment(r.input.data(), r.dictionary, r.input.size(), method);
    return r;
  };

  auto consume = [&](size_t p, PieceResult& r) {
    const Piece& piece = pieces[p];
    const SourceFile& f = files[piece.file];
    uint32_t size = SourceSize(f);
    if (piece.first) {
      joined = {};
      compressible = piece.compress;
      crc = 0xFFFFFFFFu;
      tail.clear();
      headerAt = sink.Size();
      // Its sizes and CRC-32 come once the entry is done; the length is the same.
      if (compressible) append(EntryHeaderBytes(f.name, method, 0, f.timeStamp, 0, size, 0));
    }
    if (piece.compress) {
      // Each segment read its own copy of the bytes before it; a file that changed between
      // the reads would decode to something else than its CRC-32 says.
      if (r.dictionary != tail.size() || !std::equal(tail.begin(), tail.end(), r.input.begin()))
        throw std::runtime_error(Shown(f) + " changed while it was packed");
      crc = AddCrc(crc, r.input.data() + r.dictionary, r.input.size() - r.dictionary);
      size_t keep = std::min(r.input.size(), encoder::kDictionaryBytes);
      tail.assign(r.input.end() - std::ptrdiff_t(keep), r.input.end());
      if (compressible) {
        joined.Add(r.bits);
        append(joined.TakeCompleteBytes());
      }
      // Already no smaller than the file: it will be stored instead.
      if (compressible && joined.Bytes() >= size) {
        compressible = false;
        joined = {};
        sink.Truncate(headerAt);
      }
    }
    if (!piece.last) return;

    if (!compressible) {
      // Stored: the bytes go in as they are, read once more a piece at a time.
      uint32_t storedCrc = 0xFFFFFFFFu;
      std::vector<uint8_t> chunk;
      append(EntryHeaderBytes(f.name, 0, 0, f.timeStamp, size, size, 0));  // its CRC-32 comes later
      // An empty file is read too, to see that it still is.
      uint64_t at = 0;
      do {
        ReadRange(f, at, std::min<uint64_t>(size, at + kStoreCopyBytes), chunk);
        storedCrc = AddCrc(storedCrc, chunk.data(), chunk.size());
        append(chunk);
        at += kStoreCopyBytes;
      } while (at < size);
      if (piece.compress && storedCrc != crc)
        throw std::runtime_error(Shown(f) + " changed while it was packed");
      std::vector<uint8_t> header =
          EntryHeaderBytes(f.name, 0, 0, f.timeStamp, size, size, storedCrc ^ 0xFFFFFFFFu);
      sink.Rewrite(headerAt, header.data(), header.size());
      if (progress) progress({f.name, size, size, 0, storedCrc ^ 0xFFFFFFFFu, f.timeStamp});
      return;
    }
    uint32_t packed = uint32_t(joined.Bytes());
    append(joined.Finish());
    std::vector<uint8_t> header =
        EntryHeaderBytes(f.name, method, 0, f.timeStamp, packed, size, crc ^ 0xFFFFFFFFu);
    sink.Rewrite(headerAt, header.data(), header.size());
    if (progress) progress({f.name, size, packed, method, crc ^ 0xFFFFFFFFu, f.timeStamp});
  };

  RunOrdered<PieceResult>(pieces.size(), jobs, size_t(std::max(jobs, 1)) * kPiecesAheadPerJob, work, consume);
  append({0x60, 0xEA, 0, 0});
}

}  // namespace pack
