#include "decode/fast_symbol_loop.h"

#if !SFX_SMALL_CODE

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "archive/payload_stream.h"
#include "decode/bit_input.h"
#include "decode/code_lengths.h"
#include "decode/huffman_table.h"
#include "decode/symbol_decode.h"
#include "decode/window_copy.h"
#include "decode/window_decoder.h"

namespace {

// Unaligned loads and stores without aliasing questions; the native targets are little-endian.
typedef uint64_t __attribute__((may_alias, aligned(1))) Unaligned64;
typedef uint32_t __attribute__((may_alias, aligned(1))) Unaligned32;

// ---- Bit input held in locals, 64 bits wide ----
// Bytes read ahead this way are given back when the cursor is stored, so that the bit input's
// fields and the stream then stand exactly where the byte-at-a-time reader would have left them.

struct BitCursor {
  uint64_t bits;      // the next stream bits from the top; at least 16 between symbols
  int32_t count;      // how many of them are valid
  int32_t left;       // CompressedLeft
  uint32_t position;  // ArchiveStream->position
  uint32_t size;
  const uint8_t* data;
};

void LoadBitCursor(BitCursor* c) {
  c->count = 16 + SpareBitCount;
  c->bits = (uint64_t)BitBuffer << 48 | (uint64_t)(SpareByte & ((1u << SpareBitCount) - 1))
                                            << (64 - c->count);
  c->left = CompressedLeft;
  c->position = ArchiveStream->position;
  c->size = ArchiveStream->size;
  c->data = ArchiveStream->data;
}

// Bytes of the entry that lie inside the payload from the cursor on: whole words may be loaded
// from these.
uint32_t WordRoom(const BitCursor* c) {
  if (c->left <= 0 || c->position >= c->size) return 0;
  uint32_t inPayload = c->size - c->position;
  return (uint32_t)c->left < inPayload ? (uint32_t)c->left : inPayload;
}

// Loads the 8 bytes at `at` below the valid bits: afterwards 56 to 63 bits are valid. The bits
// of a byte that does not fit whole are the same ones the next load brings.
inline const uint8_t* LoadWord(const uint8_t* at, uint64_t* bits, int32_t* count) {
  uint64_t word = __builtin_bswap64(*(const Unaligned64*)at);
  *bits |= word >> *count;
  at += (63 - *count) >> 3;
  *count |= 56;
  return at;
}

// Takes bytes until at least 16 bits are valid: a word where 8 bytes of the entry lie inside
// the payload, otherwise one byte at a time: past the payload's end 0xFF (the low bits of the
// end-of-data value), past the entry's end zero bits.
void RefillBitCursor(BitCursor* c) {
  if (WordRoom(c) >= 8) {
    const uint8_t* at = c->data + c->position;
    uint32_t taken = (uint32_t)(LoadWord(at, &c->bits, &c->count) - at);
    c->position += taken;
    c->left -= (int32_t)taken;
    return;
  }
  while (c->count < 16) {
    uint64_t next = 0;
    if (c->left > 0) {
      --c->left;
      next = c->position < c->size ? c->data[c->position++] : 0xFFu;
    }
    // Clears what a word load left below the valid bits before the byte goes in.
    c->bits = (c->bits & ~(~(uint64_t)0 >> c->count)) | next << (56 - c->count);
    c->count += 8;
  }
}

inline void CursorSkipBits(BitCursor* c, int32_t n) {
  c->bits <<= n;
  c->count -= n;
  if (c->count < 16) RefillBitCursor(c);
}

// Gives back the whole bytes beyond the first ceil((p + 16) / 8) of the entry after p bits
// (only bytes of a word load, which all lay inside the entry and the payload) and stores the
// rest into the bit input's fields.
void StoreBitCursor(BitCursor* c) {
  int32_t ahead = (c->count >> 3) - 2;
  c->position -= (uint32_t)ahead;
  c->left += ahead;
  c->count -= 8 * ahead;
  BitBuffer = (uint16_t)(c->bits >> 48);
  SpareBitCount = c->count - 16;
  SpareByte = (uint8_t)(c->bits >> (64 - c->count));
  CompressedLeft = c->left;
  ArchiveStream->position = c->position;
}

// ---- Match copies ----

// Copies a match that neither wraps nor reaches the window's end, `distance` bytes back, as if
// one byte at a time and forward, so that a match closer than its length repeats its own
// output, and without writing past the match's end, since those window bytes may still be
// the source of later matches. A source a word or more behind moves a word at a time, the
// last word ending at the match's end (rewriting a few bytes with the values they already
// hold); a closer source is first repeated byte by byte until some whole number of its
// periods spans a word, and the rest is then copied from that many periods back.
inline void CopyMatch(uint8_t* to, int32_t distance, int32_t length) {
  uint8_t* end = to + length;
  if (distance >= 8) {
    if (length >= 8) {
      do {
        *(Unaligned64*)to = *(const Unaligned64*)(to - distance);
        to += 8;
      } while (end - to >= 8);
      if (to != end) *(Unaligned64*)(end - 8) = *(const Unaligned64*)(end - 8 - distance);
    } else if (length >= 4) {
      *(Unaligned32*)to = *(const Unaligned32*)(to - distance);
      *(Unaligned32*)(end - 4) = *(const Unaligned32*)(end - 4 - distance);
    } else {
      for (; to != end; ++to) *to = to[-distance];
    }
    return;
  }
  int32_t step = distance;
  while (step < 8) step += step;
  for (int32_t lead = step - distance; lead > 0 && to != end; --lead, ++to) *to = to[-distance];
  for (; end - to >= 8; to += 8) *(Unaligned64*)to = *(const Unaligned64*)(to - step);
  for (; to != end; ++to) *to = to[-step];
}

// A match whose source wraps around the window's end while its destination does not.
void CopyWrappedMatch(uint8_t* window, int32_t pos, int32_t from, int32_t length) {
  do {
    window[pos++] = window[from];
    if (++from == WindowSize) from = 0;
  } while (--length != 0);
}

}  // namespace

uint32_t DecodeSymbolsFast(uint8_t* window, uint32_t wanted, int32_t* end) {
  BitCursor c;
  LoadBitCursor(&c);
  uint32_t remaining = 0;  // literal/length symbols left in the block; StartDecoding set none
  uint32_t produced = 0;
  int32_t pos = 0;
  while (produced < wanted) {
    if (remaining == 0) {
      StoreBitCursor(&c);
      ReadBlockHead();
      LoadBitCursor(&c);
      remaining = BlockRemaining != 0 ? BlockRemaining : (uint32_t)MaxBlockSymbols;
    }

    // The fast stretch: one word load per symbol, which then holds every bit the symbol can
    // take (16 + 16 + 15), for as long as 8 bytes of the entry lie inside the payload at each
    // load, every match fits before the window's end, and bytes are still wanted.
    uint32_t room = WordRoom(&c);
    if (room >= 8 && pos < FastCopyLimit) {
      const uint8_t* in = c.data + c.position;
      const uint8_t* const inFirst = in;
      const uint8_t* const inLast = in + room - 8;
      const int32_t posFirst = pos;
      const int32_t posEnd = wanted - produced < (uint32_t)(FastCopyLimit - pos)
                                 ? pos + (int32_t)(wanted - produced)
                                 : FastCopyLimit;
      uint64_t bits = c.bits;
      int32_t count = c.count;
      do {
        in = LoadWord(in, &bits, &count);
        uint32_t e = LiteralEntries[bits >> 52];
        uint32_t sym = e & PackedValueMask;
        uint32_t n = e >> PackedLengthShift;
        if (sym >= (uint32_t)LiteralSymbols) {
          sym = LiteralSymbolAt((uint32_t)(bits >> 48));
          n = LiteralLengths[sym];
        }
        bits <<= n;
        count -= (int32_t)n;
        --remaining;
        if (sym < (uint32_t)FirstMatchSymbol) {
          window[pos++] = (uint8_t)sym;
          continue;
        }
        int32_t length = (int32_t)sym - MatchSymbolBias;
        e = SmallCodeEntries[bits >> 56];
        uint32_t position = e & PackedValueMask;
        n = e >> PackedLengthShift;
        if (position >= (uint32_t)PositionSymbols) {
          position = PositionSymbolAt((uint32_t)(bits >> 48));
          n = SmallCodeLengths[position];
        }
        bits <<= n;
        count -= (int32_t)n;
        if (position > 1) {
          n = position - 1;
          position = 1u << n | (uint32_t)(bits >> (64 - n));
          bits <<= n;
          count -= (int32_t)n;
        }
        if (position >= (uint32_t)WindowSize) RefuseCode(CodeRefusal::PositionPastWindow);
        int32_t from = pos - (int32_t)position - 1;
        if (from >= 0)
          CopyMatch(window + pos, (int32_t)position + 1, length);
        else
          CopyWrappedMatch(window, pos, from + WindowSize, length);
        pos += length;
      } while (pos < posEnd && in <= inLast && remaining != 0);
      uint32_t taken = (uint32_t)(in - inFirst);
      c.position += taken;
      c.left -= (int32_t)taken;
      c.bits = bits;
      c.count = count;
      if (c.count < 16) RefillBitCursor(&c);
      produced += (uint32_t)(pos - posFirst);
      continue;
    }

    // Near the entry's end or the window's end: one symbol with every bound checked.
    --remaining;
    uint32_t sym = LiteralSymbolAt((uint32_t)(c.bits >> 48));
    CursorSkipBits(&c, LiteralLengths[sym]);
    if (sym < (uint32_t)FirstMatchSymbol) {
      window[pos] = (uint8_t)sym;
      ++produced;
      if (++pos == WindowSize) {
        pos = 0;
        WriteOutput(window, WindowSize);
      }
      continue;
    }
    int32_t length = (int32_t)sym - MatchSymbolBias;
    produced += (uint32_t)length;
    uint32_t j = PositionSymbolAt((uint32_t)(c.bits >> 48));
    CursorSkipBits(&c, SmallCodeLengths[j]);
    uint32_t position = j;
    if (j > 1) {
      position = 1u << (j - 1) | (uint32_t)(c.bits >> (64 - (j - 1)));
      CursorSkipBits(&c, (int32_t)j - 1);
    }
    if (position >= (uint32_t)WindowSize) RefuseCode(CodeRefusal::PositionPastWindow);
    int32_t from = pos - (int32_t)position - 1;
    if (from < 0) from += WindowSize;
    if (from < pos && pos < FastCopyLimit) {
      CopyMatch(window + pos, (int32_t)position + 1, length);
      pos += length;
      continue;
    }
    pos = CopyThroughWindow(window, pos, from, length);
  }
  BlockRemaining = (uint16_t)remaining;
  StoreBitCursor(&c);
  *end = pos;
  return produced;
}

#endif
