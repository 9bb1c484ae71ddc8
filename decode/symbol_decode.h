// Single symbols of the current block: literal/length symbols and match positions. Inline,
// because the window decoder calls them once per symbol.
#pragma once

#include <stdint.h>

#include "decode/bit_input.h"
#include "decode/code_lengths.h"
#include "decode/huffman_table.h"

// Starts an entry: the bit input is loaded and the first symbol reads a block head.
void StartDecoding();

// The literal/length symbol whose code starts the 16 bits `bits`. Codes longer than the table
// index continue in a tree; node numbers only grow along a path, so the walk ends even on
// tables built from damaged lengths.
inline uint32_t LiteralSymbolAt(uint32_t bits) {
  uint32_t j = LiteralTable[bits >> 4];
  for (uint32_t bit = 8; j >= (uint32_t)LiteralSymbols; bit >>= 1)
    j = (bits & bit) ? RightChild[j] : LeftChild[j];
  return j;
}

// The position code's symbol (the bit length of the position) starting the 16 bits `bits`.
inline uint32_t PositionSymbolAt(uint32_t bits) {
  uint32_t j = SmallCodeTable[bits >> 8];
  for (uint32_t bit = 0x80; j >= (uint32_t)PositionSymbols; bit >>= 1)
    j = (bits & bit) ? RightChild[j] : LeftChild[j];
  return j;
}

// The next symbol of a code through BitBuffer and SkipBits: its table (2^tableBits entries),
// the trees below it, and its code lengths. One procedure for the three codes, so that the
// stub holds the walk once.
uint32_t DecodeSymbol(const uint16_t* table, int32_t tableBits, uint32_t symbolCount, const uint8_t* lengths);

// The next literal/length symbol, 0 to 509; a block of count 0 holds 65536 symbols.
inline uint16_t DecodeLiteral() {
  if (BlockRemaining == 0) ReadBlockHead();
  --BlockRemaining;
  return (uint16_t)DecodeSymbol(LiteralTable, LiteralTableBits, LiteralSymbols, LiteralLengths);
}

// The position of the match just decoded, 0 to 65535; it copies from position + 1 bytes back.
inline uint16_t DecodePosition() {
  uint32_t j = DecodeSymbol(SmallCodeTable, SmallTableBits, PositionSymbols, SmallCodeLengths);
  if (j <= 1) return (uint16_t)j;
  return (uint16_t)((1u << (j - 1)) + TakeBits((int32_t)j - 1));
}
