// Single symbols of the current block: literal/length symbols and match positions. Inline,
// because the window decoder calls them once per symbol.
#pragma once

#include <stdint.h>

#include "decode/bit_input.h"
#include "decode/code_lengths.h"
#include "decode/huffman_table.h"

// Starts an entry: the bit input is loaded and the first symbol reads a block head.
void StartDecoding();

// The next literal/length symbol, 0 to 509; a block of count 0 holds 65536 symbols.
inline uint32_t CursorDecodeLiteral(BitCursor* c) {
  if (BlockRemaining == 0) {
    StoreBitCursor(c);
    ReadBlockHead();
    LoadBitCursor(c);
  }
  --BlockRemaining;
  uint32_t bits = c->buffer;
  uint32_t j = LiteralTable[bits >> 4];
  // Codes longer than the table index continue in a tree; node numbers only grow along a
  // path, so the walk ends even on tables built from damaged lengths.
  for (uint32_t bit = 8; j >= (uint32_t)LiteralSymbols; bit >>= 1)
    j = (bits & bit) ? RightChild[j] : LeftChild[j];
  CursorSkipBits(c, LiteralLengths[j]);
  return j;
}

// The position of the match just decoded, 0 to 65535; it copies from position + 1 bytes back.
inline uint32_t CursorDecodePosition(BitCursor* c) {
  uint32_t bits = c->buffer;
  uint32_t j = SmallCodeTable[bits >> 8];
  for (uint32_t bit = 0x80; j >= (uint32_t)PositionSymbols; bit >>= 1)
    j = (bits & bit) ? RightChild[j] : LeftChild[j];
  CursorSkipBits(c, SmallCodeLengths[j]);
  if (j <= 1) return j;
  uint32_t extra = c->buffer >> (17 - j);
  CursorSkipBits(c, (int32_t)j - 1);
  return (1u << (j - 1)) + extra;
}

inline uint16_t DecodeLiteral() {
  BitCursor c;
  LoadBitCursor(&c);
  uint32_t j = CursorDecodeLiteral(&c);
  StoreBitCursor(&c);
  return (uint16_t)j;
}

inline uint16_t DecodePosition() {
  BitCursor c;
  LoadBitCursor(&c);
  uint32_t j = CursorDecodePosition(&c);
  StoreBitCursor(&c);
  return (uint16_t)j;
}
