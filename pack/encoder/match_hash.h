// The hash of three bytes that both match finders index their heads by, and the table sizes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "decode/format_constants.h"

namespace encoder {

// Small inputs get small tables: fewer bytes to clear for each of many small files. The slots
// outnumber the positions a match can reach back to (or the input's positions), so a slot is
// reused only once its old position is out of reach.
inline constexpr size_t MaxSlotCount = 32768;
static_assert(MaxSlotCount >= size_t(WindowSize) && std::has_single_bit(MaxSlotCount));

inline uint32_t SlotCount(size_t size) {
  return std::bit_ceil(uint32_t(std::clamp<size_t>(size, 256, MaxSlotCount)));
}

// The right shift that leaves at most `hashBits` bits of the product, fewer for small inputs.
inline int HashShift(size_t size, int hashBits) {
  return 32 - std::min(hashBits, std::countr_zero(SlotCount(size)) + 1);
}

inline uint32_t Hash3(const uint8_t* p, int shift) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 0x9E3779B1u) >> shift;
}

}  // namespace encoder
