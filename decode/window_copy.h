// The window's byte-at-a-time match copy, which both symbol loops use where a match may wrap
// around the window's end.
#pragma once

#include <stdint.h>

#include "archive/crc_output.h"
#include "decode/format_constants.h"

// Copies `length` bytes (at least one) from window position `from` to `pos`, forward and one
// byte at a time, so that a match closer than its length repeats its own output. Both
// positions wrap at the window's end; each time `pos` does, the full window goes to
// WriteOutput. Returns the position after the last byte written.
inline int32_t CopyThroughWindow(uint8_t* window, int32_t pos, int32_t from, int32_t length) {
  do {
    window[pos] = window[from];
    if (++pos == WindowSize) {
      pos = 0;
      WriteOutput(window, WindowSize);
    }
    if (++from == WindowSize) from = 0;
  } while (--length != 0);
  return pos;
}
