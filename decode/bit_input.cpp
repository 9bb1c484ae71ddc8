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
