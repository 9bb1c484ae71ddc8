#include "decode/huffman_table.h"

#include "common/fatal.h"

uint16_t LeftChild[TreeNodeCount];
uint16_t RightChild[TreeNodeCount];

void RefuseCode(CodeRefusal why) {
  LastCodeRefusal = why;
  FatalError("", NULL);
}

#if !SFX_SMALL_CODE
// Eight entries, stored at once; GCC's vector extension, which plain SSE2 serves.
typedef uint16_t EntryRow __attribute__((vector_size(16)));
typedef EntryRow __attribute__((may_alias, aligned(2))) UnalignedEntryRow;
#endif

// Sets the entries from `at` to `end`. A code's entries start at a multiple of their number, so
// a run of eight or more fills whole rows of eight; the literal table and its packed copy are
// rebuilt for every block, and these runs are most of their entries.
// The stub fills entry by entry: same entries, fewer bytes of code.
static void FillEntries(uint16_t* at, uint16_t* end, uint16_t value) {
#if !SFX_SMALL_CODE
  if (end - at >= 8) {
    EntryRow row = {value, value, value, value, value, value, value, value};
    for (; at < end; at += 8) *(UnalignedEntryRow*)at = row;
    return;
  }
#endif
  for (; at < end; ++at) *at = value;
}

// `packed` is always null in the stub, which has no packed tables.
static inline void BuildTables(int32_t symbolCount, const uint8_t* lengths, int32_t tableBits,
                               uint16_t* table, int32_t tableSize, uint16_t* packed) {
  uint16_t count[MaxCodeLength + 1];
  uint16_t start[MaxCodeLength + 2];
  uint16_t step[MaxCodeLength + 1];

  for (int32_t length = 1; length <= MaxCodeLength; ++length) count[length] = 0;
  int32_t used = 0;
  for (int32_t s = 0; s < symbolCount; ++s) {
    uint8_t length = lengths[s];
    if (length == 0) continue;
    // Lengths above 16 have no place in the 16-bit code space.
    if (length > MaxCodeLength) RefuseCode(CodeRefusal::LengthAbove16);
    ++count[length];
    ++used;
  }
  // An empty set would pass the completeness test without writing the table, leaving entries
  // of an earlier code that may name tree nodes since reused.
  if (used == 0) RefuseCode(CodeRefusal::NoLengths);

  start[1] = 0;
  for (int32_t length = 1; length <= MaxCodeLength; ++length)
    start[length + 1] = (uint16_t)(start[length] + (count[length] << (MaxCodeLength - length)));
  if (start[MaxCodeLength + 1] != 0) RefuseCode(CodeRefusal::IncompleteCode);

  int32_t shift = MaxCodeLength - tableBits;
  for (int32_t length = 1; length <= tableBits; ++length) {
    start[length] = (uint16_t)(start[length] >> shift);
    step[length] = (uint16_t)(1u << (tableBits - length));
  }
  for (int32_t length = tableBits + 1; length <= MaxCodeLength; ++length)
    step[length] = (uint16_t)(1u << (MaxCodeLength - length));

  // Entries past the short codes become tree roots; 0 marks "no node yet" (node numbers
  // start at the symbol count, never 0).
  int32_t first = start[tableBits + 1] >> shift;
  if (first != 0)
    for (int32_t i = first; i < (1 << tableBits); ++i) table[i] = 0;

  int32_t nextNode = symbolCount;
  uint32_t bitMask = 1u << (15 - tableBits);
  for (int32_t s = 0; s < symbolCount; ++s) {
    int32_t length = lengths[s];
    if (length == 0) continue;
    uint32_t code = start[length];
    uint32_t next = code + step[length];
    if (length <= tableBits) {
      // An overfilled set whose sum wraps to a multiple of 65536 passes the completeness
      // test; its codes then run off the table's end.
      if (next > (uint32_t)tableSize) RefuseCode(CodeRefusal::TableOverrun);
      FillEntries(table + code, table + next, (uint16_t)s);
#if !SFX_SMALL_CODE
      if (packed) FillEntries(packed + code, packed + next, (uint16_t)(s | length << PackedLengthShift));
#endif
    } else {
      uint16_t* slot = &table[code >> shift];
      for (int32_t depth = length - tableBits; depth > 0; --depth) {
        if (*slot == 0) {
          // A damaged set that passes both tests could ask for more nodes than there are.
          if (nextNode >= TreeNodeCount) RefuseCode(CodeRefusal::TooManyNodes);
          LeftChild[nextNode] = 0;
          RightChild[nextNode] = 0;
          *slot = (uint16_t)nextNode;
          ++nextNode;
        }
        slot = (code & bitMask) ? &RightChild[*slot] : &LeftChild[*slot];
        code <<= 1;
      }
      *slot = (uint16_t)s;
    }
    start[length] = (uint16_t)next;
  }
#if !SFX_SMALL_CODE
  // The tree roots, which the loop above only knew once every long code had its place.
  if (packed && first != 0)
    for (int32_t i = first; i < (1 << tableBits); ++i) packed[i] = table[i];
#else
  (void)packed;
#endif
}

void BuildDecodeTable(int32_t symbolCount, const uint8_t* lengths, int32_t tableBits, uint16_t* table,
                      int32_t tableSize) {
  BuildTables(symbolCount, lengths, tableBits, table, tableSize, 0);
}

#if !SFX_SMALL_CODE
void BuildPackedDecodeTable(int32_t symbolCount, const uint8_t* lengths, int32_t tableBits, uint16_t* table,
                            int32_t tableSize, uint16_t* packed) {
  BuildTables(symbolCount, lengths, tableBits, table, tableSize, packed);
}
#endif
