// Writes blocks: the head, then every literal/length symbol and each match's position.
#pragma once

#include <cstddef>

#include "pack/encoder/bit_writer.h"
#include "pack/encoder/format.h"

namespace encoder {

// One block of 1 to 65536 symbols; `tight` weighs its head (see BuildBlockCode), which the
// quick methods leave out for speed.
void WriteBlock(const Symbol* symbols, size_t count, BitWriter& out, bool tight = true);

}  // namespace encoder
