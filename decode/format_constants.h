// The compressed data of methods 1 to 3, stated once: the window, the three alphabets and the
// field widths of a block head. The decoder, the package builder's encoder and the tests all
// take their numbers from here, so a writer and a reader of the format cannot drift apart.
#pragma once

#include <stdint.h>

// ---- Sliding window ----

// How far back a match may reach, and the decoder's window: a write of the window is one
// whole piece of output.
inline constexpr int32_t WindowSize = 26624;
inline constexpr int32_t MinMatch = 3;
inline constexpr int32_t MaxMatch = 256;

// ---- Literal/length alphabet: bytes 0-255, then the match lengths MinMatch to MaxMatch ----

inline constexpr int32_t FirstMatchSymbol = 256;
inline constexpr int32_t LiteralSymbols = FirstMatchSymbol + MaxMatch - MinMatch + 1;
// A match symbol's length is the symbol less this.
inline constexpr int32_t MatchSymbolBias = FirstMatchSymbol - MinMatch;

// ---- Position alphabet ----

// A match's position is its distance less one, in 16 bits. Symbol j is the bit length of the
// position (0 for position 0); the j - 1 bits below its leading 1 follow as extra bits.
inline constexpr int32_t PositionBits = 16;
inline constexpr int32_t PositionSymbols = PositionBits + 1;

// ---- Code-length code ----

// Symbols 0 to 2 stand for runs of zero lengths, the others for the lengths 1 to
// MaxCodeLength: a length is its symbol less LengthSymbolBias.
inline constexpr int32_t MaxCodeLength = 16;
inline constexpr int32_t ZeroRunSymbols = 3;
inline constexpr int32_t SmallCodeSymbols = ZeroRunSymbols + MaxCodeLength;
inline constexpr int32_t LengthSymbolBias = ZeroRunSymbols - 1;
// Zero runs among the literal/length code's lengths: symbol 0 is one zero, symbol 1 a short
// run and symbol 2 a long run, each its base plus the value of its extra bits.
inline constexpr int32_t ShortZeroRunBits = 4;
inline constexpr int32_t ShortZeroRunBase = 3;
inline constexpr int32_t LongZeroRunBits = 9;
inline constexpr int32_t LongZeroRunBase = 20;
inline constexpr int32_t ShortZeroRunMax = ShortZeroRunBase + (1 << ShortZeroRunBits) - 1;
inline constexpr int32_t LongZeroRunMax = LongZeroRunBase + (1 << LongZeroRunBits) - 1;

// ---- Block head ----

// The head's first field counts the block's literal/length symbols; 0 stands for the most.
inline constexpr int32_t BlockCountBits = 16;
inline constexpr int32_t MaxBlockSymbols = 1 << BlockCountBits;
// The code-length code and the position code: a count of lengths sent, or 0 and then the one
// symbol in as many bits. Each length is a 3-bit field; its highest value, SmallLengthEscape,
// continues in unary (a 1 bit per further step, then a 0).
inline constexpr int32_t SmallCountBits = 5;
inline constexpr int32_t SmallLengthBits = 3;
inline constexpr int32_t SmallLengthEscape = (1 << SmallLengthBits) - 1;
// The code-length code may skip a run of zero lengths, given in 2 bits, after its third length.
inline constexpr int32_t SmallZeroRunAfter = 3;
inline constexpr int32_t SmallZeroRunBits = 2;
// The literal/length code: a count of lengths sent, or 0 and then the one symbol.
inline constexpr int32_t LiteralCountBits = 9;

// Every count and every single symbol fits its field.
static_assert(SmallCodeSymbols < 1 << SmallCountBits);
static_assert(PositionSymbols < 1 << SmallCountBits);
static_assert(LiteralSymbols < 1 << LiteralCountBits);
// The sizes the rest of the code is written around.
static_assert(LiteralSymbols == 510 && MatchSymbolBias == 253);
static_assert(SmallCodeSymbols == 19 && PositionSymbols == 17);
// The position of the farthest match fits the position alphabet.
static_assert(WindowSize - 1 < 1 << PositionBits);
// The longest length the unary escape can spell in the 16 bits the decoder looks at, and any
// length of a complete code, fit the length field.
static_assert(SmallLengthEscape + (16 - SmallLengthBits) >= MaxCodeLength);
// A zero run after the third length stays inside the code-length code's lengths.
static_assert(SmallZeroRunAfter + (1 << SmallZeroRunBits) - 1 <= SmallCodeSymbols);
// Runs of 2 zeros go as two single zeros, and runs of 19 as two symbols: the short run starts
// past one symbol's worth, and the long one past the short one's end.
static_assert(ShortZeroRunBase > 1 && LongZeroRunBase > ShortZeroRunMax);
