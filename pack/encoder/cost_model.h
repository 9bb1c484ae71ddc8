// What a symbol is expected to cost in a block, in bits, taken from the symbol counts of the
// previous pass: -log2 of each symbol's share, so that the next pass can weigh a literal
// against a match.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/encoder/block_code.h"
#include "pack/encoder/format.h"

namespace encoder {

struct CostModel {
  float literal[LiteralSymbols];
  float slot[PositionSymbols];  // the position symbol with its extra bits
};

void ModelFromHistogram(const BlockHistogram& h, CostModel& model);
// The code lengths the writer would give the block, tight heads and all: for blocks whose
// borders stay put, where the next pass's symbols are sent under codes close to these.
// Returns the block's bits as the writer sends it.
uint64_t ModelFromCode(const BlockHistogram& h, CostModel& model);
// Before any pass: literals by their byte frequencies, matches by rough length and distance.
void StartingModel(const uint8_t* data, size_t n, CostModel& model);

}  // namespace encoder
