/*
 * Keeps, per three-byte hash, the newest position in head_, and links each position to the one
 * before it in prev_, indexed by position modulo the slot count. Longest walks that list newest
 * first.
 */
#include "pack/encoder/hash_chain.h"

#include <algorithm>
#include <bit>

#include "pack/encoder/format.h"
#include "pack/encoder/match_hash.h"

namespace encoder {

namespace {
constexpr int kHashBits = 15;
}  // namespace

HashChain::HashChain(const uint8_t* data, size_t size)
    : data_(data),
      size_(size),
      hashShift_(HashShift(size, kHashBits)),
      slotMask_(SlotCount(size) - 1),
      head_(size_t(1) << (32 - hashShift_), 0),
      prev_(size_t(slotMask_) + 1, 0) {}

void HashChain::Insert(uint32_t pos) {
  if (pos + 3 > size_) return;
  uint32_t h = Hash3(data_ + pos, hashShift_);
  prev_[pos & slotMask_] = head_[h];
  // Stored plus one, so that 0 in head_ and prev_ marks an empty chain.
  head_[h] = pos + 1;
}

Match HashChain::Longest(uint32_t pos, int maxLength, int depth, int niceLength) const {
  Match best{0, 0};
  if (maxLength < MinMatch || pos + MinMatch > size_) return best;
  const uint8_t* cur = data_ + pos;
  uint32_t oldest = pos > uint32_t(WindowSize) ? pos - WindowSize : 0;
  int bestLength = MinMatch - 1;
  uint32_t entry = head_[Hash3(cur, hashShift_)];
  while (entry != 0 && depth-- > 0) {
    uint32_t cand = entry - 1;
    // Entries come newest first, so once a candidate is older than the window, none further along
    // can be in reach either.
    if (cand < oldest || cand >= pos) break;
    const uint8_t* p = data_ + cand;
    // Checking the byte at bestLength first rejects candidates that cannot beat the current best
    // before the full comparison.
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
