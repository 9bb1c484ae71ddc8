#include "decode/symbol_decode.h"

void StartDecoding() {
  BlockRemaining = 0;
  StartBitInput();
}
