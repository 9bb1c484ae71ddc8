// A package its publisher has signed (Authenticode). The signer appends a certificate table
// and rewrites two header fields: the image checksum and the security directory entry that
// points at the table. The check undoes both, so that it sees the package as it was packed.
#pragma once

#include <stdint.h>

#include "common/state.h"  // the values this stage shares with the others

// `head` holds the first `length` bytes of a package file of `size` bytes, the headers among
// them. Returns how long the package was when it was packed, its trailer the last 8 of those
// bytes: `size` for an unsigned package; for a signed one the table's offset. 0 when the
// security entry names a table the check cannot accept: one that does not end the file on an
// 8-byte boundary, or that starts before the end of the image's last section with the
// trailer in front of it. For a PE32 image the security entry and the checksum field are put
// to zero in `head`, as the trailer's sums take them; in the tool ChecksumFieldAt says where
// the field lies and StoredChecksum what it held.
uint32_t PackedLength(uint8_t* head, uint32_t length, uint32_t size);
