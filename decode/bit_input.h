// The compressed data of one entry as a bit stream, most significant bit of each byte first,
// followed by zero bits for as long as the decoder asks.
#pragma once

#include <stdint.h>

#include "archive/header_reader.h"
#include "archive/payload_stream.h"
#include "common/state.h"  // the values this stage shares with the others

void StartBitInput();

// Consumes n bits (0 to 17). A byte is taken only when its first bit has to enter the
// buffer, so once the decoder is done the stream stands exactly after the entry's last used
// byte, where the next header starts. A CompressedLeft below zero (a size field of 2 GiB or
// more) counts as nothing left: such an entry gets zero bits instead of reading on through
// the following headers.
void SkipBits(int32_t n);

// n from 0 to 16; the next n bits as a number, first bit most significant.
inline uint16_t TakeBits(int32_t n) {
  uint16_t value = (uint16_t)((uint32_t)BitBuffer >> (16 - n));
  SkipBits(n);
  return value;
}
