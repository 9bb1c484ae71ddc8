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

// The same in steps: BeginDecoding allocates the window and starts the bit input; each
// DecodeStep then produces about `budget` more bytes (whole symbols, so up to 255 more) and
// returns true once the entry's bytes are all produced, written and the window freed. Between
// steps the decoder's state is in the process-wide values (WindowPosition, ProducedCount,
// the bit input's, BlockRemaining), so each step goes on exactly where the last one stopped.
void BeginDecoding();
bool DecodeStep(uint32_t budget);
