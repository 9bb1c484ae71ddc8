// How the encoder speaks the method 1-3 stream: a symbol as the parsers produce it, and how a
// match length and position map onto the alphabets of decode/format_constants.h.
#pragma once

#include <bit>
#include <cstdint>

#include "decode/format_constants.h"

namespace encoder {

// One literal/length symbol and, for a match, its position (distance - 1).
struct Symbol {
  uint16_t code;      // below LiteralSymbols
  uint16_t position;  // below WindowSize, only meaningful for a match
};

inline constexpr uint16_t MatchCode(int length) {
  return uint16_t(length + MatchSymbolBias);
}
inline constexpr bool IsMatch(Symbol s) {
  return s.code >= FirstMatchSymbol;
}
inline constexpr int MatchLength(Symbol s) {
  return s.code - MatchSymbolBias;
}

// Bit-length symbol of a position: 0 for 0, else the position's bit width.
inline constexpr int PositionSlot(uint32_t position) {
  return int(std::bit_width(position));
}
inline constexpr int SlotExtraBits(int slot) {
  return slot < 2 ? 0 : slot - 1;
}
static_assert(PositionSlot(WindowSize - 1) < PositionSymbols);

}  // namespace encoder
