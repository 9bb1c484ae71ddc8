// Compresses one archive entry into the method 1-3 stream that the stub's DecodeEntry reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/encoder/bit_writer.h"
#include "pack/encoder/format.h"

namespace encoder {

// An entry is encoded in segments of this many bytes, each on its own with the window's
// worth of bytes before it as the bytes its matches may reach, so that the segments of one
// large entry can be compressed at the same time and the entry need not be held whole. The
// stream does not depend on how many segments are encoded at once.
inline constexpr size_t kSegmentBytes = size_t(1) << 19;
// The bytes before a segment that its matches may copy from.
inline constexpr size_t kDictionaryBytes = WindowSize;

// A piece of a stream that need not end on a byte border.
struct SegmentBits {
  std::vector<uint8_t> bytes;  // the last one padded with zero bits
  uint64_t bits = 0;
};

// method 1 packs tightest and slowest, 3 fastest, 2 in between; the decoder reads all three
// alike. Empty input gives an empty stream; the same input always gives the same bytes.
// Throws std::invalid_argument for any other method (or a segment size of 0) and
// std::length_error for 2 GiB or more.
std::vector<uint8_t> EncodeEntry(const uint8_t* data, size_t n, int method,
                                 size_t segmentBytes = kSegmentBytes);

// One segment, whole blocks: data[begin, end) is encoded, and data[0, begin) (at most
// kDictionaryBytes of it count) are the bytes already decoded before it.
SegmentBits EncodeSegment(const uint8_t* data, size_t begin, size_t end, int method);

// Joins encoded segments, in input order, into the entry's stream.
class SegmentJoiner {
 public:
  void Add(const SegmentBits& s);
  // Bytes of the stream so far, the last one counted though not yet complete.
  uint64_t Bytes() const { return taken_ + (out_.BitCount() + 7) / 8; }
  // The complete bytes not yet taken, so that a long stream need not be held whole.
  std::vector<uint8_t> TakeCompleteBytes() {
    std::vector<uint8_t> bytes = out_.TakeCompleteBytes();
    taken_ += bytes.size();
    return bytes;
  }
  // The bytes not yet taken, the last one padded.
  std::vector<uint8_t> Finish() { return out_.Finish(); }

 private:
  BitWriter out_;
  uint64_t taken_ = 0;
};

}  // namespace encoder

using encoder::EncodeEntry;
