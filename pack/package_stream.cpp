#include "pack/package_stream.h"

#include <algorithm>
#include <stdexcept>

#include "integrity/trailer_sum.h"

namespace pack {

namespace {

// The two sums of a package arrive in file order: the image checksum word by word exactly as
// ImageChecksum adds them, the trailer's byte by byte at each byte's offset.
class PackageSums {
 public:
  explicit PackageSums(uint32_t covered) : trailer_{covered, InitialSecondSum} {}

  void Add(const uint8_t* b, size_t n) {
    // A package stays below 2 GiB, so every piece and offset fits the sum's 32 bits.
    AddBytesToSums(trailer_, uint32_t(offset_), b, uint32_t(n));
    offset_ += n;
    size_t i = 0;
    if (odd_ && n) {
      Word(low_ | uint32_t(b[0]) << 8);
      odd_ = false;
      i = 1;
    }
    for (; i + 1 < n; i += 2) Word(b[i] | uint32_t(b[i + 1]) << 8);
    if (i < n) {
      low_ = b[i];
      odd_ = true;
    }
  }

  // The image checksum of the whole file: the bytes so far (an even number), then the trailer.
  uint32_t WholeFileChecksum(const uint8_t* trailer) {
    uint32_t words = checksum_;
    for (size_t i = 0; i < TrailerLength; i += 2) {
      words += trailer[i] | uint32_t(trailer[i + 1]) << 8;
      words = (words & 0xFFFF) + (words >> 16);
    }
    words = (words & 0xFFFF) + (words >> 16);
    return words + uint32_t(offset_ + TrailerLength);
  }

  void TrailerWords(uint32_t words[2]) const {
    words[0] = trailer_[0];
    words[1] = trailer_[1] ^ trailer_[0];
  }

 private:
  void Word(uint32_t w) {
    checksum_ += w;
    checksum_ = (checksum_ & 0xFFFF) + (checksum_ >> 16);
  }

  uint32_t trailer_[2];
  uint32_t checksum_ = 0;
  uint64_t offset_ = 0;
  bool odd_ = false;
  uint8_t low_ = 0;
};

constexpr size_t kReadBackBytes = size_t(1) << 20;

}  // namespace

bool PackageStream::Start(const std::vector<uint8_t>& stub, const std::vector<ResourceChange>& changes,
                          std::string* error) {
  size_t at = 0;
  if (RewriteResourcesApart(stub, changes, {PayloadType, PayloadId, 0}, &at, error).empty()) return false;
  stub_ = stub;
  changes_ = changes;
  archiveAt_ = at;
  archiveSize_ = 0;
  return true;
}

void PackageStream::Append(const uint8_t* bytes, size_t n) {
  output_.WriteAt(archiveAt_ + archiveSize_, bytes, n);
  archiveSize_ += n;
}

void PackageStream::Rewrite(uint64_t at, const uint8_t* bytes, size_t n) {
  if (at > archiveSize_ || n > archiveSize_ - at)
    throw std::logic_error("the archive's rewrite reaches past its end");
  output_.WriteAt(archiveAt_ + at, bytes, n);
}

void PackageStream::Truncate(uint64_t size) {
  if (size >= archiveSize_) return;
  archiveSize_ = size;
  output_.SetLength(archiveAt_ + size);
}

uint64_t PackageStream::Finish(std::string* error) {
  size_t at = 0;
  std::vector<uint8_t> image =
      RewriteResourcesApart(stub_, changes_, {PayloadType, PayloadId, archiveSize_}, &at, error);
  if (image.empty()) return 0;
  if (at != archiveAt_) throw std::logic_error("the archive's place moved with its size");
  uint64_t imageSize = image.size() + archiveSize_;
  // The checksum reads sizes as signed 32-bit numbers: a package must stay below 2 GiB.
  if (imageSize + TrailerLength > 0x7FFFFFFFu) {
    *error = "the package would be 2 GiB or larger";
    return 0;
  }
  // As PrepareForSigning: zero bytes up to an 8-byte end, the checksum field zero.
  uint64_t covered = (imageSize + TrailerLength + 7) / 8 * 8 - TrailerLength;
  std::vector<uint8_t> head(image.begin(), image.begin() + std::ptrdiff_t(at));
  std::vector<uint8_t> tail(image.begin() + std::ptrdiff_t(at), image.end());
  tail.resize(size_t(covered - at - archiveSize_), 0);
  size_t field =
      size_t(head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16 | uint32_t(head[0x3F]) << 24) + 24 + 64;
  if (field + 4 > head.size()) throw std::logic_error("the image checksum lies past the headers");
  std::fill(head.begin() + std::ptrdiff_t(field), head.begin() + std::ptrdiff_t(field + 4), uint8_t(0));

  PackageSums sums{uint32_t(covered)};
  sums.Add(head.data(), head.size());
  std::vector<uint8_t> chunk;
  for (uint64_t done = 0; done < archiveSize_;) {
    chunk.resize(size_t(std::min<uint64_t>(kReadBackBytes, archiveSize_ - done)));
    output_.ReadAt(archiveAt_ + done, chunk.data(), chunk.size());
    sums.Add(chunk.data(), chunk.size());
    done += chunk.size();
  }
  sums.Add(tail.data(), tail.size());
  uint32_t words[2];
  sums.TrailerWords(words);
  uint8_t trailer[TrailerLength];
  for (size_t i = 0; i < TrailerLength; ++i) trailer[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
  // The field as written holds the whole file's checksum, as FillWholeFileChecksum writes it;
  // the trailer's sums took it as zero.
  uint32_t whole = sums.WholeFileChecksum(trailer);
  for (size_t i = 0; i < 4; ++i) head[field + i] = uint8_t(whole >> (8 * i));

  output_.WriteAt(0, head.data(), head.size());
  output_.WriteAt(archiveAt_ + archiveSize_, tail.data(), tail.size());
  output_.WriteAt(covered, trailer, TrailerLength);
  output_.SetLength(covered + TrailerLength);
  return covered + TrailerLength;
}

void MemoryOutput::WriteAt(uint64_t at, const uint8_t* b, size_t n) {
  if (bytes.size() < at + n) bytes.resize(size_t(at + n), 0);
  std::copy(b, b + n, bytes.begin() + std::ptrdiff_t(at));
}

void MemoryOutput::ReadAt(uint64_t at, uint8_t* b, size_t n) {
  if (at > bytes.size() || n > bytes.size() - at) throw std::runtime_error("read past the end");
  std::copy(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n), b);
}

}  // namespace pack
