// Divides a symbol sequence into blocks so that heads plus symbols take the fewest bits
// (heads weighed as the writer sends them): starts from short pieces and keeps joining the
// neighbours whose join saves the most.
#pragma once

#include <cstddef>
#include <vector>

#include "pack/encoder/format.h"

namespace encoder {

// Start index of each block (the first is 0); every block holds 1 to 65536 symbols.
// `piece` is the length of the starting pieces: smaller finds better borders, slower.
std::vector<size_t> SplitBlocks(const Symbol* symbols, size_t count, size_t piece);

// Exact bits of the symbols written as the given blocks.
uint64_t SplitBits(const Symbol* symbols, size_t count, const std::vector<size_t>& starts);

}  // namespace encoder
