#include "decode/window_decoder.h"

#include <windows.h>

#include "archive/crc_output.h"
#include "archive/payload_stream.h"
#include "decode/symbol_decode.h"
#include "shell/fatal.h"

uint8_t* DecodeWindow;
int32_t ProducedCount;

typedef uintptr_t __attribute__((may_alias, aligned(1))) UnalignedWord;

// Copies a match that neither wraps nor reaches the window's end, `distance` bytes back, as if
// one byte at a time and forward, so that a match closer than its length repeats its own
// output. Whole words move at once where the source lies a word or more behind; a closer
// source is first repeated byte by byte until some whole number of its periods spans a word,
// and the rest is then copied from that many periods back, which holds the same bytes.
static void CopyMatch(uint8_t* to, int32_t distance, int32_t length) {
  const int32_t wordBytes = (int32_t)sizeof(uintptr_t);
  int32_t step = distance;
  while (step < wordBytes) step += step;
  for (int32_t lead = step - distance; lead > 0 && length > 0; --lead, --length, ++to) *to = to[-distance];
  for (; length >= wordBytes; length -= wordBytes, to += wordBytes)
    *(UnalignedWord*)to = *(const UnalignedWord*)(to - step);
  for (; length > 0; --length, ++to) *to = to[-step];
}

void DecodeEntry() {
  uint8_t* window = (uint8_t*)GlobalAlloc(GMEM_FIXED, WindowSize);
  if (!window) {
    LastCodeRefusal = CodeRefusal::NoWindow;
    FatalError(OutOfMemoryText, "");
  }
  FillBytes(window, 0, WindowSize);
  DecodeWindow = window;
  StartDecoding();

  BitCursor bits;
  LoadBitCursor(&bits);
  uint32_t remaining = BlockRemaining;
  // Counted unsigned: a last match may pass an OriginalSize near 2^31 by 255 bytes, which a
  // signed count could not hold. A size of 2^31 or more (negative) produces nothing.
  uint32_t produced = 0;
  uint32_t wanted = OriginalSize > 0 ? (uint32_t)OriginalSize : 0;
  int32_t pos = 0;
  while (produced < wanted) {
    uint32_t sym = CursorDecodeLiteral(&bits, &remaining);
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
    int32_t position = (int32_t)CursorDecodePosition(&bits);
    // A distance past the window cannot come from any encoder of this format; it is refused
    // like a code that cannot be built rather than copied from some other place.
    if (position >= WindowSize) RefuseCode(CodeRefusal::PositionPastWindow);
    int32_t from = pos - position - 1;
    if (from < 0) from += WindowSize;
    if (from < pos && pos < FastCopyLimit) {
      uint8_t* to = window + pos;
      pos += length;
      CopyMatch(to, position + 1, length);
    } else {
      do {
        window[pos] = window[from];
        if (++pos == WindowSize) {
          pos = 0;
          WriteOutput(window, WindowSize);
        }
        if (++from == WindowSize) from = 0;
      } while (--length != 0);
    }
  }
  BlockRemaining = (uint16_t)remaining;
  StoreBitCursor(&bits);
  if (pos != 0) WriteOutput(window, (uint32_t)pos);
  ProducedCount = (int32_t)produced;
  GlobalFree(window);
  DecodeWindow = NULL;
}
