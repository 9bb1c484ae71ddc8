#include "decode/window_decoder.h"

#include <windows.h>

#include "archive/crc_output.h"
#include "archive/payload_stream.h"
#include "common/fatal.h"
#include "decode/fast_symbol_loop.h"
#include "decode/symbol_decode.h"
#include "decode/window_copy.h"

#if SFX_SMALL_CODE
// The installer's loop: one symbol at a time through the bit input's own fields, every match
// byte by byte around the window. Its pace is set by the dialog's timer, not by this loop.
static uint32_t DecodeSymbols(uint8_t* window, uint32_t wanted, int32_t* end) {
  uint32_t produced = 0;
  int32_t pos = 0;
  while (produced < wanted) {
    uint32_t sym = DecodeLiteral();
    // A literal is put in place and then copied onto itself, so that one loop writes both.
    // Not for a match: a match 26624 bytes back starts at this very byte.
    int32_t length = 1;
    int32_t from = pos;
    if (sym < (uint32_t)FirstMatchSymbol) {
      window[pos] = (uint8_t)sym;
    } else {
      length = (int32_t)sym - MatchSymbolBias;
      int32_t position = DecodePosition();
      // A distance past the window cannot come from any encoder of this format; it is refused
      // like a code that cannot be built rather than copied from some other place.
      if (position >= WindowSize) RefuseCode(CodeRefusal::PositionPastWindow);
      from = pos - position - 1;
      if (from < 0) from += WindowSize;
    }
    produced += (uint32_t)length;
    pos = CopyThroughWindow(window, pos, from, length);
  }
  *end = pos;
  return produced;
}
#endif

void DecodeEntry() {
  // Zero-filled by the allocator.
  uint8_t* window = (uint8_t*)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, WindowSize);
  if (!window) {
    LastCodeRefusal = CodeRefusal::NoWindow;
    FatalError(OutOfMemoryText, NULL);
  }
  DecodeWindow = window;
  StartDecoding();
  // Counted unsigned: a last match may pass an OriginalSize near 2^31 by 255 bytes, which a
  // signed count could not hold. A size of 2^31 or more (negative) produces nothing.
  uint32_t wanted = OriginalSize > 0 ? (uint32_t)OriginalSize : 0;
  int32_t pos;
#if SFX_SMALL_CODE
  uint32_t produced = DecodeSymbols(window, wanted, &pos);
#else
  uint32_t produced = DecodeSymbolsFast(window, wanted, &pos);
#endif
  if (pos != 0) WriteOutput(window, (uint32_t)pos);
  ProducedCount = produced;
  GlobalFree(window);
  DecodeWindow = NULL;
}
