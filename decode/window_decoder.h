// Expands one entry of methods 1 to 3 into OutputFile through WriteOutput.
#pragma once

#include <stdint.h>

#include "common/state.h"  // the values this stage shares with the others
#include "decode/format_constants.h"

enum : int32_t {
  // A match starting below this neither wraps nor reaches the window's end.
  FastCopyLimit = WindowSize - MaxMatch - 1,
};

// On entry ArchiveStream stands at the entry's first compressed byte, CompressedLeft and
// OriginalSize hold its sizes and OutputFile is open. Writes the decoded bytes in whole
// windows and one final shorter piece; takes at most CompressedLeft bytes from the stream.
void DecodeEntry();
