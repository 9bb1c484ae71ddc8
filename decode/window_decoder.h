// Expands one entry of methods 1 to 3 into OutputFile through WriteOutput.
#pragma once

#include <stdint.h>

#include "decode/format_constants.h"

enum : int32_t {
  // A match starting below this neither wraps nor reaches the window's end.
  FastCopyLimit = WindowSize - MaxMatch - 1,
};

// The last decoded bytes; allocated for one entry and zero-filled, so that a match reaching
// back before the entry's first byte copies zeros rather than whatever the heap held.
extern uint8_t* DecodeWindow;
// Bytes produced for the entry, matches counted whole: may end up to 255 above OriginalSize.
extern int32_t ProducedCount;

// On entry ArchiveStream stands at the entry's first compressed byte, CompressedLeft and
// OriginalSize hold its sizes and OutputFile is open. Writes the decoded bytes in whole
// windows and one final shorter piece; takes at most CompressedLeft bytes from the stream.
void DecodeEntry();
