// The compressed data of one entry as a bit stream, most significant bit of each byte first,
// followed by zero bits for as long as the decoder asks.
#pragma once

#include <stdint.h>

#include "archive/header_reader.h"
#include "archive/payload_stream.h"

// The next 16 bits; bit 15 is the next stream bit.
extern uint16_t BitBuffer;
// The byte last taken; its low SpareBitCount bits have not reached BitBuffer yet.
extern uint8_t SpareByte;
extern int32_t SpareBitCount;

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

// ---- The symbol loop's bit input ----
// Held in locals, since the window stores could alias process-wide fields, and a machine word
// wide, so that most bits come from one word load instead of one byte at a time. Bytes read
// ahead this way are given back when the cursor is stored, so the process-wide fields and the
// stream then stand exactly where a reader that takes each byte only when its first bit is
// needed would have left them.

typedef uintptr_t BitWord;
enum : int32_t { BitWordBits = 8 * (int32_t)sizeof(BitWord) };
// Unaligned loads without aliasing questions; both targets are little-endian x86.
typedef BitWord __attribute__((may_alias, aligned(1))) UnalignedBitWord;

struct BitCursor {
  BitWord bits;       // the next stream bits from the top; at least 16 between operations
  int32_t count;      // how many of them are valid
  int32_t left;       // CompressedLeft
  uint32_t position;  // ArchiveStream->position
  uint32_t size;
  const uint8_t* data;
};

inline void LoadBitCursor(BitCursor* c) {
  c->count = 16 + SpareBitCount;
  c->bits = (BitWord)BitBuffer << (BitWordBits - 16) | (BitWord)(SpareByte & ((1u << SpareBitCount) - 1))
                                                           << (BitWordBits - c->count);
  c->left = CompressedLeft;
  c->position = ArchiveStream->position;
  c->size = ArchiveStream->size;
  c->data = ArchiveStream->data;
}

// Takes bytes until at least 16 bits are valid. Where a whole word of the entry's bytes lies
// inside the payload, it takes as many whole bytes of it as fit at once; otherwise one byte at
// a time and only while fewer than 16 bits are valid: past the payload's end 0xFF (the low
// bits of the end-of-data value), past the entry's end zero bits.
inline void RefillBitCursor(BitCursor* c) {
  const uint32_t wordBytes = sizeof(BitWord);
  if (c->left >= (int32_t)wordBytes && c->position < c->size && c->size - c->position >= wordBytes) {
    BitWord word = *(const UnalignedBitWord*)(c->data + c->position);
    word =
        sizeof(BitWord) == 8 ? (BitWord)__builtin_bswap64(word) : (BitWord)__builtin_bswap32((uint32_t)word);
    // The bits of a byte that does not fit whole are the same ones the next load brings.
    int32_t taken = (BitWordBits - 1 - c->count) >> 3;
    c->bits |= word >> c->count;
    c->count += 8 * taken;
    c->position += (uint32_t)taken;
    c->left -= taken;
    return;
  }
  while (c->count < 16) {
    BitWord next = 0;
    if (c->left > 0) {
      --c->left;
      next = c->position < c->size ? c->data[c->position++] : 0xFFu;
    }
    // Clears what a word load left below the valid bits before the byte goes in.
    c->bits = (c->bits & ~((BitWord)-1 >> c->count)) | next << (BitWordBits - 8 - c->count);
    c->count += 8;
  }
}

inline uint32_t PeekBits16(const BitCursor* c) {
  return (uint32_t)(c->bits >> (BitWordBits - 16));
}

// n from 0 to 16: no code of the symbol loop is longer.
inline void CursorSkipBits(BitCursor* c, int32_t n) {
  c->bits <<= n;
  c->count -= n;
  if (c->count < 16) RefillBitCursor(c);
}

// Gives back the whole bytes beyond the first ceil((p + 16) / 8) of the entry after p bits
// (only bytes of a word load, which all lay inside the entry and the payload) and stores the
// rest into the process-wide fields.
inline void StoreBitCursor(BitCursor* c) {
  int32_t ahead = (c->count >> 3) - 2;
  c->position -= (uint32_t)ahead;
  c->left += ahead;
  c->count -= 8 * ahead;
  BitBuffer = (uint16_t)PeekBits16(c);
  SpareBitCount = c->count - 16;
  SpareByte = (uint8_t)(c->bits >> (BitWordBits - c->count));
  CompressedLeft = c->left;
  ArchiveStream->position = c->position;
}
