// A package its publisher has signed (Authenticode). The signer appends a certificate table
// and rewrites two header fields: the image checksum and the security directory entry that
// points at the table. The check undoes both, so that it sees the package as it was packed.
#pragma once

#include <stdint.h>

#include "shell/state.h"  // the values this stage shares with the others

// `file` holds all `size` bytes of the package file. Returns how long the package was when it
// was packed, its trailer the last 8 of those bytes: `size` for an unsigned package; for a
// signed one the table's offset, with the two header fields put back in `file` as the builder
// wrote them. 0 when the entry names no table that ends the file on an 8-byte boundary.
uint32_t PackedLength(uint8_t* file, uint32_t size);
