#include "decode/code_lengths.h"

#include "decode/bit_input.h"
#include "decode/huffman_table.h"
#include "decode/symbol_decode.h"

uint8_t LiteralLengths[LiteralSymbols];
uint16_t LiteralTable[LiteralTableSize];
uint8_t SmallCodeLengths[SmallCodeSymbols];
uint16_t SmallCodeTable[SmallTableSize];
#if SFX_SMALL_CODE
// The stub has no packed tables.
static uint16_t* const LiteralEntries = 0;
static uint16_t* const SmallCodeEntries = 0;
#else
uint16_t LiteralEntries[LiteralTableSize];
uint16_t SmallCodeEntries[SmallTableSize];
#endif

// The table of a code and, in the sfx tool, its packed copy.
static void BuildTable(int32_t symbolCount, const uint8_t* lengths, int32_t tableBits, uint16_t* table,
                       int32_t tableSize, uint16_t* packed) {
#if SFX_SMALL_CODE
  (void)packed;
  BuildDecodeTable(symbolCount, lengths, tableBits, table, tableSize);
#else
  BuildPackedDecodeTable(symbolCount, lengths, tableBits, table, tableSize, packed);
#endif
}

// A code of one symbol, sent as its value: every look-up yields it without consuming bits.
// A value that is no symbol of the code would later be taken for a tree node.
static void TakeSingleSymbol(int32_t valueBits, int32_t symbolCount, uint8_t* lengths, uint16_t* table,
                             int32_t tableSize, uint16_t* packed) {
  int32_t v = TakeBits(valueBits);
  if (v >= symbolCount) RefuseCode(CodeRefusal::SymbolPastCode);
  for (int32_t i = 0; i < symbolCount; ++i) lengths[i] = 0;
  for (int32_t i = 0; i < tableSize; ++i) table[i] = (uint16_t)v;
#if SFX_SMALL_CODE
  (void)packed;
#else
  for (int32_t i = 0; i < tableSize; ++i) packed[i] = (uint16_t)v;
#endif
}

void ReadSmallLengths(int32_t symbolCount, int32_t countBits, int32_t zeroRunAfter) {
  int32_t n = TakeBits(countBits);
  if (n == 0) {
    TakeSingleSymbol(countBits, symbolCount, SmallCodeLengths, SmallCodeTable, SmallTableSize,
                     SmallCodeEntries);
    return;
  }
  // The 5-bit count reaches 31, past both small codes.
  if (n > symbolCount) RefuseCode(CodeRefusal::CountPastCode);
  int32_t i = 0;
  while (i < n) {
    int32_t length = BitBuffer >> (16 - SmallLengthBits);
    if (length == SmallLengthEscape) {
      // Longer lengths continue in unary below the 3-bit field.
      for (uint32_t bit = 1u << (15 - SmallLengthBits); bit != 0 && (BitBuffer & bit) != 0; bit >>= 1)
        ++length;
    }
    // The escaped length's ones past the field and the 0 that ends them.
    SkipBits(length < SmallLengthEscape ? SmallLengthBits : length - SmallLengthEscape + SmallLengthBits + 1);
    SmallCodeLengths[i++] = (uint8_t)length;
    if (i == zeroRunAfter) {
      // At most 3 more, which stays inside the 19 entries since zeroRunAfter is 3.
      for (int32_t k = TakeBits(SmallZeroRunBits); k > 0; --k) SmallCodeLengths[i++] = 0;
    }
  }
  while (i < symbolCount) SmallCodeLengths[i++] = 0;
  BuildTable(symbolCount, SmallCodeLengths, SmallTableBits, SmallCodeTable, SmallTableSize, SmallCodeEntries);
}

// One symbol of the code-length code.
static int32_t DecodeLengthSymbol() {
  return (int32_t)DecodeSymbol(SmallCodeTable, SmallTableBits, SmallCodeSymbols, SmallCodeLengths);
}

void ReadLiteralLengths() {
  int32_t n = TakeBits(LiteralCountBits);
  if (n == 0) {
    TakeSingleSymbol(LiteralCountBits, LiteralSymbols, LiteralLengths, LiteralTable, LiteralTableSize,
                     LiteralEntries);
    return;
  }
  if (n > LiteralSymbols) RefuseCode(CodeRefusal::CountPastCode);
  int32_t i = 0;
  while (i < n) {
    int32_t sym = DecodeLengthSymbol();
    if (sym < ZeroRunSymbols) {
      int32_t run = sym == 0   ? 1
                    : sym == 1 ? TakeBits(ShortZeroRunBits) + ShortZeroRunBase
                               : TakeBits(LongZeroRunBits) + LongZeroRunBase;
      // A run may pass n but never the array.
      if (run > LiteralSymbols - i) RefuseCode(CodeRefusal::RunPastLengths);
      while (run-- > 0) LiteralLengths[i++] = 0;
    } else {
      LiteralLengths[i++] = (uint8_t)(sym - LengthSymbolBias);
    }
  }
  while (i < LiteralSymbols) LiteralLengths[i++] = 0;
  BuildTable(LiteralSymbols, LiteralLengths, LiteralTableBits, LiteralTable, LiteralTableSize,
             LiteralEntries);
}

// A block head, in stream order (each field's first bit most significant):
//
//   count      16 bits: the literal/length symbols of the block; 0 stands for 65536.
//   code-length code, 19 symbols:
//     n        5 bits: how many lengths are sent. If 0, the code has one symbol instead, given
//              in the next 5 bits, and costs no bits per use.
//     lengths  n of them, each 3 bits for 0-6; 7 and longer as 111, then one 1 per step
//              above 7 and a closing 0 (8 is 11110). Right after the third length, 2 bits
//              give 0-3 zero lengths that follow without being sent.
//   literal/length code, 510 symbols:
//     n        9 bits; if 0, the one symbol in the next 9 bits.
//     lengths  code-length symbols until n lengths are set: 0 is one zero length, 1 and 4
//              bits are 3-18 zeros, 2 and 9 bits are 20-531 zeros, 3-18 are the lengths 1-16.
//   position code, 17 symbols: as the code-length code, without the zero run.
//
// Lengths past the n sent are 0; every code that is not a single symbol must be complete.
// The block's symbols follow the head directly: a literal/length symbol, and after each one
// of 256 and above (a match of symbol - 253 bytes) a position symbol j and j - 1 extra bits.
void ReadBlockHead() {
  BlockRemaining = TakeBits(BlockCountBits);
  ReadSmallLengths(SmallCodeSymbols, SmallCountBits, SmallZeroRunAfter);
  ReadLiteralLengths();
  ReadSmallLengths(PositionSymbols, SmallCountBits, -1);
}
