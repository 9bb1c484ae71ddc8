// The sfx tool's symbol loop: the same symbols, window writes, refusals and stream position as
// the installer's loop, several times faster. The installer is built without it
// (SFX_SMALL_CODE): its pace is its dialog's timer, and these bytes would be in every package.
#pragma once

#include <stdint.h>

#if !SFX_SMALL_CODE
// Decodes the entry's symbols into `window` until `wanted` bytes are produced (matches counted
// whole), handing every full window to WriteOutput. Returns the bytes produced and sets *end
// to the window position after the last one. On return the bit input's fields, CompressedLeft
// and ArchiveStream stand where a reader that takes each byte when its first bit is needed
// would have left them.
uint32_t DecodeSymbolsFast(uint8_t* window, uint32_t wanted, int32_t* end);
#endif
