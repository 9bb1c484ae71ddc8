// The three prefix codes of one block, chosen from the block's symbol counts, and the block
// head that describes them: symbol count, code-length code, literal/length code, position code.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/encoder/bit_writer.h"
#include "pack/encoder/format.h"

namespace encoder {

struct BlockHistogram {
  uint32_t literal[LiteralSymbols] = {};
  uint32_t position[PositionSymbols] = {};
  uint32_t symbols = 0;  // literal/length symbols in the block

  void Add(Symbol s) {
    ++literal[s.code];
    ++symbols;
    if (IsMatch(s)) ++position[PositionSlot(s.position)];
  }
  void Add(const BlockHistogram& other);
  void Subtract(const BlockHistogram& other);
};

// A code over up to LiteralSymbols symbols. With fewer than two used symbols it goes out in the
// single-symbol form: every look-up yields `single` and costs no bits.
struct PrefixCode {
  bool isSingle = false;
  uint16_t single = 0;
  uint8_t lengths[LiteralSymbols] = {};
  uint16_t codes[LiteralSymbols] = {};
};

struct BlockCode {
  uint32_t symbols = 0;
  PrefixCode literal;
  PrefixCode position;
  PrefixCode lengthCode;
  // The literal/length code lengths as code-length symbols: (symbol, extra value).
  std::vector<std::pair<uint8_t, uint16_t>> lengthTokens;
  uint32_t literalCount = 0;  // lengths sent for the literal/length code
  uint64_t headBits = 0;
  uint64_t dataBits = 0;
};

// `tight` also weighs each code's lengths by what they cost to send and each run of zero
// lengths by its symbols' bits: a smaller block, found some hundred times slower.
void BuildBlockCode(const BlockHistogram& h, BlockCode& code, bool tight = false);
// Exact size of the block in bits, head plus symbols, as BuildBlockCode makes it; with
// `headPercent`, the head counts that share of its bits.
uint64_t BlockBits(const BlockHistogram& h, bool tight = false, int headPercent = 100);

void WriteBlockHead(const BlockCode& code, BitWriter& out);

}  // namespace encoder
