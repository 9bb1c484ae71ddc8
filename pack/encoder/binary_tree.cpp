/*
 * Keeps, per three-byte hash, a binary search tree of earlier positions in the window, stored as
 * position + 1 so that 0 means none: head_ holds each hash's root and son_ holds child pairs
 * indexed by position modulo the slot count. Find and Skip both run Descend, which makes the new
 * position the root while splitting the old tree around it and reports matches on the way.
 */
#include "pack/encoder/binary_tree.h"

#include <algorithm>
#include <bit>

#include "pack/encoder/format.h"
#include "pack/encoder/match_hash.h"

namespace encoder {

namespace {
constexpr int kHashBits = 16;
}  // namespace

BinaryTree::BinaryTree(const uint8_t* data, size_t size, int depth)
    : data_(data),
      size_(size),
      depth_(depth),
      hashShift_(HashShift(size, kHashBits)),
      slotMask_(SlotCount(size) - 1),
      head_(size_t(1) << (32 - hashShift_), 0),
      son_(2 * size_t(slotMask_ + 1), 0) {}

int BinaryTree::Find(uint32_t pos, int lengthLimit, Match* out) {
  return Descend(pos, lengthLimit, out);
}

void BinaryTree::Skip(uint32_t pos, int lengthLimit) {
  Descend(pos, lengthLimit, nullptr);
}

int BinaryTree::Descend(uint32_t pos, int lengthLimit, Match* out) {
  // Matches cannot run past the end of the data, and when fewer than MinMatch bytes remain the
  // position is not inserted at all.
  lengthLimit = int(std::min<size_t>(size_t(lengthLimit), size_ - pos));
  if (lengthLimit < MinMatch) return 0;
  const uint8_t* cur = data_ + pos;
  uint32_t h = Hash3(cur, hashShift_);
  uint32_t entry = head_[h];
  head_[h] = pos + 1;
  // Nodes older than the window count as absent, so the descent ends there and cuts them off.
  uint32_t oldest = pos > uint32_t(WindowSize) ? pos - WindowSize : 0;
  // The new node takes the place of the root; smaller strings go left, greater right.
  uint32_t* left = &son_[2 * (pos & slotMask_)];
  uint32_t* right = left + 1;
  int leftLen = 0, rightLen = 0;
  int best = MinMatch - 1;
  int count = 0;
  int depth = depth_;
  for (;;) {
    // On an empty link, a node outside the window or an exhausted depth, both open links are
    // closed, which drops whatever lay below them.
    if (entry == 0 || entry - 1 < oldest || depth-- == 0) {
      *left = *right = 0;
      break;
    }
    uint32_t cand = entry - 1;
    uint32_t* pair = &son_[2 * (cand & slotMask_)];
    const uint8_t* p = data_ + cand;
    // Every node below the current link shares at least min(leftLen, rightLen) bytes with cur, so
    // the comparison starts there.
    int len = std::min(leftLen, rightLen);
    while (len < lengthLimit && p[len] == cur[len]) ++len;
    if (len > best) {
      best = len;
      if (out) out[count++] = {uint16_t(len), uint16_t(pos - cand)};
    }
    if (len >= lengthLimit) {
      // Equal as far as we look: the new node inherits the old one's subtrees.
      *left = pair[0];
      *right = pair[1];
      break;
    }
    // The candidate is smaller, so it goes with its left subtree to the new node's left side, and
    // the descent continues into its right child.
    if (p[len] < cur[len]) {
      *left = entry;
      left = pair + 1;
      entry = *left;
      leftLen = len;
    } else {
      *right = entry;
      right = pair;
      entry = *right;
      rightLen = len;
    }
  }
  return count;
}

}  // namespace encoder
