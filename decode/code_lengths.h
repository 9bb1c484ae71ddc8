// Block heads: the symbol count of a block and the three prefix codes that follow it.
#pragma once

#include <stdint.h>

#include "common/state.h"  // the values this stage shares with the others
#include "decode/format_constants.h"

enum : int32_t {
  SmallTableBits = 8,
  SmallTableSize = 1 << SmallTableBits,
  LiteralTableBits = 12,
  LiteralTableSize = 1 << LiteralTableBits,
};

extern uint8_t LiteralLengths[LiteralSymbols];
extern uint16_t LiteralTable[LiteralTableSize];
// Holds the code-length code while the literal lengths are read, then the position code.
extern uint8_t SmallCodeLengths[SmallCodeSymbols];
extern uint16_t SmallCodeTable[SmallTableSize];
#if !SFX_SMALL_CODE
// The sfx tool's copies of the two tables with each entry's code length beside its symbol
// (BuildPackedDecodeTable).
extern uint16_t LiteralEntries[LiteralTableSize];
extern uint16_t SmallCodeEntries[SmallTableSize];
#endif

void ReadSmallLengths(int32_t symbolCount, int32_t countBits, int32_t zeroRunAfter);
void ReadLiteralLengths();
// The count, the code-length code, the literal/length code and the position code.
void ReadBlockHead();
