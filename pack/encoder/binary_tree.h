// Match finder for the best method: per three-byte hash a binary search tree of the earlier
// positions ordered by the bytes that follow them, so that one descent finds, for every
// length, the nearest position that reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/encoder/hash_chain.h"

namespace encoder {

class BinaryTree {
 public:
  BinaryTree(const uint8_t* data, size_t size, int depth);
  // Inserts `pos` and writes to `out` the matches found on the way, lengths strictly
  // increasing (each with the nearest distance seen for it), at most lengthLimit bytes long.
  // Returns how many; `out` needs room for MaxMatch entries.
  int Find(uint32_t pos, int lengthLimit, Match* out);
  // Inserts `pos` only.
  void Skip(uint32_t pos, int lengthLimit);

 private:
  int Descend(uint32_t pos, int lengthLimit, Match* out);

  const uint8_t* data_;
  size_t size_;
  int depth_;
  int hashShift_;
  uint32_t slotMask_;
  std::vector<uint32_t> head_;  // position + 1, 0 for none
  std::vector<uint32_t> son_;   // two children per window slot, position + 1, 0 for none
};

}  // namespace encoder
