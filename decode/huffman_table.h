// Decoding tables for canonical prefix codes: a direct table indexed by the first 8 or 12
// bits, with binary trees below the entries of longer codes.
#pragma once

#include <stdint.h>

#include "decode/format_constants.h"

enum : int32_t {
  // The literal/length code is the largest; a complete code of N symbols needs N - 1 nodes.
  TreeNodeCount = 2 * LiteralSymbols - 1,
};

// A node's successor for a 0 bit and for a 1 bit: a symbol when below the code's symbol
// count, otherwise another node. Shared by all tables; every build overwrites what it uses.
extern uint16_t LeftChild[TreeNodeCount];
extern uint16_t RightChild[TreeNodeCount];

// Fills `table` (2^tableBits entries) and the tree nodes for the code given by
// lengths[0..symbolCount). A length set that is not one complete prefix code ends the run
// through FatalError with an empty text.
void BuildDecodeTable(int32_t symbolCount, const uint8_t* lengths, int32_t tableBits, uint16_t* table,
                      int32_t tableSize);

// The end of a run on a code that cannot be built; the message box shows no text.
[[noreturn]] void RefuseCode();
