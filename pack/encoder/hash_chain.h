// Match finder for the quick methods: hash chains over three-byte prefixes, searched newest
// first up to a chain depth, within the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/format_constants.h"

namespace encoder {

struct Match {
  uint16_t length;    // 0 when none of at least three bytes was found
  uint16_t distance;  // 1 to WindowSize
};
static_assert(WindowSize <= UINT16_MAX);

class HashChain {
 public:
  HashChain(const uint8_t* data, size_t size);
  // Records position `pos` (which needs three bytes ahead of it).
  void Insert(uint32_t pos);
  // The longest match for `pos` (not yet inserted) of at most maxLength bytes, trying at most
  // `depth` earlier positions and stopping early at `niceLength`; on equal length the nearer.
  Match Longest(uint32_t pos, int maxLength, int depth, int niceLength) const;

 private:
  const uint8_t* data_;
  size_t size_;
  int hashShift_;
  uint32_t slotMask_;
  std::vector<uint32_t> head_;  // position + 1 of the newest entry per hash, 0 for none
  std::vector<uint32_t> prev_;  // position + 1 of the entry before, per window slot
};

}  // namespace encoder
