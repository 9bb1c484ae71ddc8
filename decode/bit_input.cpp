#include "decode/bit_input.h"

uint16_t BitBuffer;
uint8_t SpareByte;
int32_t SpareBitCount;

void StartBitInput() {
  BitBuffer = 0;
  SpareByte = 0;
  SpareBitCount = 0;
  SkipBits(16);
}

// Through the symbol loop's cursor, so that one reader serves both: its read-ahead is given
// back at once, which leaves exactly the bytes this reader takes.
void SkipBits(int32_t n) {
  BitCursor c;
  LoadBitCursor(&c);
  // The cursor holds 16 bits at least, so the longest escaped length (17 bits) goes in two.
  if (n > 16) {
    CursorSkipBits(&c, n - 16);
    n = 16;
  }
  CursorSkipBits(&c, n);
  StoreBitCursor(&c);
}
