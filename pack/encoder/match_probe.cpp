/*
 * Estimates how much of a segment repeats. A table holding the latest position per four-byte hash
 * is seeded from the window before the segment; then each probe replaces its entry, and verified
 * repeats add their lengths to a running total.
 */
#include "pack/encoder/match_probe.h"

#include <cstring>
#include <vector>

#include "pack/encoder/format.h"

namespace encoder {

namespace {
constexpr int kProbeHashBits = 15;
// Repeats may cover at most this share of the segment: 1/128.
constexpr size_t kCoveredShareShift = 7;

uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 0x9E3779B1u) >> (32 - kProbeHashBits);
}
}  // namespace

bool HasAlmostNoRepeats(const uint8_t* data, size_t begin, size_t end) {
  if (end - begin < 4096) return false;  // too little to judge; the full search is cheap anyway
  std::vector<uint32_t> table(size_t(1) << kProbeHashBits, UINT32_MAX);
  size_t from = begin > size_t(WindowSize) ? begin - WindowSize : 0;
  for (size_t pos = from; pos + 4 <= begin; ++pos) table[Hash4(data + pos)] = uint32_t(pos);
  size_t covered = 0, limit = (end - begin) >> kCoveredShareShift;
  for (size_t pos = begin; pos + 4 <= end;) {
    uint32_t h = Hash4(data + pos);
    uint32_t cand = table[h];
    table[h] = uint32_t(pos);
    if (cand != UINT32_MAX && pos - cand <= size_t(WindowSize) &&
        std::memcmp(data + cand, data + pos, 4) == 0) {
      size_t len = 4;
      while (pos + len < end && len < size_t(MaxMatch) && data[cand + len] == data[pos + len]) ++len;
      covered += len;
      // Any total past 1/128 of the segment, for example more than 512 bytes of 65536, means a
      // real search is worthwhile.
      if (covered > limit) return false;
      // Bytes inside a found repeat are not probed, so each is counted at most once.
      pos += len;
    } else {
      ++pos;
    }
  }
  return true;
}

}  // namespace encoder
