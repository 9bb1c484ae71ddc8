#include "decode/window_decoder.h"

#include <windows.h>

#include "archive/crc_output.h"
#include "archive/payload_stream.h"
#include "decode/symbol_decode.h"
#include "shell/fatal.h"

uint8_t* DecodeWindow;
int32_t WindowPos;
int32_t ProducedCount;

void DecodeEntry() {
  uint8_t* window = (uint8_t*)GlobalAlloc(GMEM_FIXED, WindowSize);
  if (!window) RefuseCode();
  FillBytes(window, 0, WindowSize);
  DecodeWindow = window;
  StartDecoding();

  BitCursor bits;
  LoadBitCursor(&bits);
  // Counted unsigned: a last match may pass an OriginalSize near 2^31 by 255 bytes, which a
  // signed count could not hold. A size of 2^31 or more (negative) produces nothing.
  uint32_t produced = 0;
  uint32_t wanted = OriginalSize > 0 ? (uint32_t)OriginalSize : 0;
  int32_t pos = 0;
  while (produced < wanted) {
    uint32_t sym = CursorDecodeLiteral(&bits);
    if (sym < 256) {
      window[pos] = (uint8_t)sym;
      ++produced;
      if (++pos == WindowSize) {
        pos = 0;
        WriteOutput(window, WindowSize);
      }
      continue;
    }
    int32_t length = (int32_t)sym - (256 - MinMatch);
    produced += (uint32_t)length;
    int32_t position = (int32_t)CursorDecodePosition(&bits);
    // A distance past the window cannot come from any encoder of this format; it is refused
    // like a code that cannot be built rather than copied from some other place.
    if (position >= WindowSize) RefuseCode();
    int32_t from = pos - position - 1;
    if (from < 0) from += WindowSize;
    if (from < pos && pos < FastCopyLimit) {
      uint8_t* to = window + pos;
      const uint8_t* source = window + from;
      pos += length;
      // Byte by byte and forward: a match closer than its length repeats its own output.
      do *to++ = *source++;
      while (--length != 0);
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
  StoreBitCursor(&bits);
  if (pos != 0) WriteOutput(window, (uint32_t)pos);
  WindowPos = pos;
  ProducedCount = (int32_t)produced;
  GlobalFree(window);
  DecodeWindow = NULL;
}
