#include "decode/symbol_decode.h"

void StartDecoding() {
  BlockRemaining = 0;
  StartBitInput();
}

uint32_t DecodeSymbol(const uint16_t* table, int32_t tableBits, uint32_t symbolCount,
                      const uint8_t* lengths) {
  uint32_t bits = BitBuffer;
  uint32_t j = table[bits >> (16 - tableBits)];
  // The tested bit starts just below the table index; node numbers only grow along a path,
  // so the walk ends even on tables built from damaged lengths.
  for (uint32_t bit = 1u << (15 - tableBits); j >= symbolCount; bit >>= 1)
    j = (bits & bit) ? RightChild[j] : LeftChild[j];
  SkipBits(lengths[j]);
  return j;
}
