// The shape of the method 1-3 stream as the stub's decoder reads it: alphabets, limits and
// how a match position splits into a bit-length symbol and extra bits.
#pragma once

#include <bit>
#include <cstdint>

namespace encoder {

inline constexpr int kWindowSize = 26624;  // farthest match distance
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 256;
inline constexpr int kLiteralSymbols = 510;  // bytes 0-255, then lengths 3-256
inline constexpr int kPositionSymbols = 17;
inline constexpr int kLengthCodeSymbols = 19;
inline constexpr int kMaxCodeLength = 16;
inline constexpr int kMaxBlockSymbols = 65536;  // the 16-bit block count, 0 meaning 65536

// One literal/length symbol and, for a match, its position (distance - 1).
struct Symbol {
  uint16_t code;      // 0-509
  uint16_t position;  // 0-26623, only meaningful for code >= 256
};

inline constexpr uint16_t MatchCode(int length) {
  return uint16_t(length + 253);
}
inline constexpr bool IsMatch(Symbol s) {
  return s.code >= 256;
}
inline constexpr int MatchLength(Symbol s) {
  return s.code - 253;
}

// Bit-length symbol of a position: 0 for 0, else the position's bit width.
inline constexpr int PositionSlot(uint32_t position) {
  return int(std::bit_width(position));
}
inline constexpr int SlotExtraBits(int slot) {
  return slot < 2 ? 0 : slot - 1;
}

}  // namespace encoder
