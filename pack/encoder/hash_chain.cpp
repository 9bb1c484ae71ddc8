#include "pack/encoder/hash_chain.h"

#include <algorithm>
#include <bit>

#include "pack/encoder/format.h"

namespace encoder {

namespace {
constexpr int kHashBits = 15;

// Small inputs get small tables: fewer bytes to clear for each of many small files. The slots
// outnumber the positions a match can reach back to (or the input's positions), so a slot is
// reused only once its old position is out of reach.
uint32_t SlotCount(size_t size) {
  return std::bit_ceil(uint32_t(std::clamp<size_t>(size, 256, 32768)));
}
int HashShift(size_t size) {
  return 32 - std::min(kHashBits, std::countr_zero(SlotCount(size)) + 1);
}

uint32_t Hash3(const uint8_t* p, int shift) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 0x9E3779B1u) >> shift;
}
}  // namespace

HashChain::HashChain(const uint8_t* data, size_t size)
    : data_(data),
      size_(size),
      hashShift_(HashShift(size)),
      slotMask_(SlotCount(size) - 1),
      head_(size_t(1) << (32 - hashShift_), 0),
      prev_(size_t(slotMask_) + 1, 0) {}

void HashChain::Insert(uint32_t pos) {
  if (pos + 3 > size_) return;
  uint32_t h = Hash3(data_ + pos, hashShift_);
  prev_[pos & slotMask_] = head_[h];
  head_[h] = pos + 1;
}

Match HashChain::Longest(uint32_t pos, int maxLength, int depth, int niceLength) const {
  Match best{0, 0};
  if (maxLength < kMinMatch || pos + kMinMatch > size_) return best;
  const uint8_t* cur = data_ + pos;
  uint32_t oldest = pos > uint32_t(kWindowSize) ? pos - kWindowSize : 0;
  int bestLength = kMinMatch - 1;
  uint32_t entry = head_[Hash3(cur, hashShift_)];
  while (entry != 0 && depth-- > 0) {
    uint32_t cand = entry - 1;
    if (cand < oldest || cand >= pos) break;
    const uint8_t* p = data_ + cand;
    if (p[bestLength] == cur[bestLength] && p[0] == cur[0] && p[1] == cur[1]) {
      int len = 2;
      while (len < maxLength && p[len] == cur[len]) ++len;
      if (len > bestLength) {
        bestLength = len;
        best = {uint16_t(len), uint16_t(pos - cand)};
        if (len >= niceLength || len >= maxLength) break;
      }
    }
    uint32_t next = prev_[cand & slotMask_];
    if (next >= entry) break;  // a reused slot: the chain ends here
    entry = next;
  }
  return best;
}

}  // namespace encoder
