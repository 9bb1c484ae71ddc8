// Decoding tables for canonical prefix codes: a direct table indexed by the first 8 or 12
// bits, with binary trees below the entries of longer codes.
#pragma once

#include <stdint.h>

#include "common/state.h"  // the values this stage shares with the others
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

#if !SFX_SMALL_CODE
enum : int32_t {
  // A packed entry: the symbol or tree node in its low 10 bits, the code's length above them.
  PackedLengthShift = 10,
  PackedValueMask = (1 << PackedLengthShift) - 1,
};
static_assert(TreeNodeCount <= PackedValueMask + 1);

// The same, and in `packed` (as many entries as `table`) each short code's symbol with its
// length, so that the sfx tool's symbol loop gets both from one load. An entry that is a tree
// node has length 0 there, as has every entry of a code sent as a single symbol.
void BuildPackedDecodeTable(int32_t symbolCount, const uint8_t* lengths, int32_t tableBits, uint16_t* table,
                            int32_t tableSize, uint16_t* packed);
#endif

// Why the decoder refused an entry's data. The installer's box names none of them; the sfx
// tool and the tests read the reason recorded here.
enum class CodeRefusal : uint8_t {
  None,
  CountPastCode,       // a head's count of code lengths is above the code's symbols
  SymbolPastCode,      // a single-symbol code whose value is no symbol of the code
  RunPastLengths,      // a run of zero lengths past the end of the literal/length code
  LengthAbove16,       // a code length that has no place in the 16-bit code space
  NoLengths,           // a code without a single non-zero length
  IncompleteCode,      // lengths that leave part of the code space empty or overfill it
  TableOverrun,        // short codes that run past the lookup table's end
  TooManyNodes,        // longer codes that need more tree nodes than there are
  PositionPastWindow,  // a match that reaches back further than the window holds
  NoWindow,            // the decoding window could not be allocated
};

// The end of a run on data that cannot be decoded; the message box shows no text.
[[noreturn]] void RefuseCode(CodeRefusal why);
