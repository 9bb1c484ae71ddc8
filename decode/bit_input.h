// The compressed data of one entry as a bit stream, most significant bit of each byte first,
// followed by zero bits for as long as the decoder asks.
#pragma once

#include <stdint.h>

#include "archive/header_reader.h"

// The next 16 bits; bit 15 is the next stream bit.
extern uint16_t BitBuffer;
// The byte last taken; its low SpareBitCount bits have not reached BitBuffer yet.
extern uint8_t SpareByte;
extern int32_t SpareBitCount;

void StartBitInput();

// The bit input's state held in locals, for loops that consume many bits: the decoder's
// window stores could alias the process-wide fields, which would otherwise be reloaded
// after every byte it writes. Stored back before anything else reads those fields.
struct BitCursor {
  uint32_t buffer;     // BitBuffer
  uint32_t spare;      // SpareByte
  int32_t spareCount;  // SpareBitCount
  int32_t left;        // CompressedLeft
  uint32_t position;   // ArchiveStream->position
  uint32_t size;
  const uint8_t* data;
};

inline void LoadBitCursor(BitCursor* c) {
  c->buffer = BitBuffer;
  c->spare = SpareByte;
  c->spareCount = SpareBitCount;
  c->left = CompressedLeft;
  c->position = ArchiveStream->position;
  c->size = ArchiveStream->size;
  c->data = ArchiveStream->data;
}

inline void StoreBitCursor(const BitCursor* c) {
  BitBuffer = (uint16_t)c->buffer;
  SpareByte = (uint8_t)c->spare;
  SpareBitCount = c->spareCount;
  CompressedLeft = c->left;
  ArchiveStream->position = c->position;
}

// Consumes n bits (0 to 17). A byte is taken only when its first bit has to enter the
// buffer, so once the decoder is done the stream stands exactly after the entry's last used
// byte, where the next header starts. A CompressedLeft below zero (a size field of 2 GiB or
// more) counts as nothing left: such an entry gets zero bits instead of reading on through
// the following headers.
inline void CursorSkipBits(BitCursor* c, int32_t n) {
  uint32_t buffer = c->buffer << n;
  while (n > c->spareCount) {
    n -= c->spareCount;
    buffer |= c->spare << n;
    if (c->left > 0) {
      --c->left;
      // The stream's byte fetch, inlined: past the payload's end it yields the end-of-data
      // value -1, whose low 8 bits enter as 0xFF.
      c->spare = c->position < c->size ? c->data[c->position++] : 0xFFu;
    } else {
      c->spare = 0;
    }
    c->spareCount = 8;
  }
  c->spareCount -= n;
  c->buffer = (buffer | (c->spare >> c->spareCount)) & 0xFFFFu;
}

inline void SkipBits(int32_t n) {
  BitCursor c;
  LoadBitCursor(&c);
  CursorSkipBits(&c, n);
  StoreBitCursor(&c);
}

// n from 0 to 16; the next n bits as a number, first bit most significant.
inline uint16_t TakeBits(int32_t n) {
  uint16_t value = (uint16_t)((uint32_t)BitBuffer >> (16 - n));
  SkipBits(n);
  return value;
}
