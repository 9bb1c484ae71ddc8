// Builds compressed streams for the decoder's tests: bits most significant first, canonical
// codes from lengths, and block heads written the plain way (every length sent one by one).
#pragma once

#include <cstdint>
#include <vector>

#include "decode/format_constants.h"

namespace fixture {

class BitWriter {
 public:
  // The low n bits of value, the highest first.
  BitWriter& Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
      ++used_;
    }
    return *this;
  }
  BitWriter& Ones(int n) { return Put((1u << n) - 1, n); }
  size_t bitCount() const { return used_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

struct Code {
  uint32_t bits = 0;
  int length = 0;
};

// Canonical codes: shorter first, then by symbol.
inline std::vector<Code> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<Code> codes(lengths.size());
  uint32_t next = 0;
  for (int length = 1; length <= 16; ++length) {
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == length) codes[s] = {next++, length};
    next <<= 1;
  }
  return codes;
}

// A length of the small codes: 0 to 6 in 3 bits, 7 and more as 111, then ones and a 0.
inline void PutSmallLength(BitWriter& w, int length) {
  if (length < 7) {
    w.Put(uint32_t(length), 3);
  } else {
    w.Ones(3);
    w.Ones(length - 7);
    w.Put(0, 1);
  }
}

// Writes whole blocks: the code-length code is always 13 lengths of 4 and 6 of 5, the
// literal lengths are sent one per symbol, the position lengths one by one.
class BlockWriter {
 public:
  explicit BlockWriter(BitWriter& w) : w_(w) {}

  void Head(uint16_t count, const std::vector<uint8_t>& literalLengths,
            const std::vector<uint8_t>& positionLengths) {
    w_.Put(count, BlockCountBits);
    std::vector<uint8_t> small(SmallCodeSymbols, 4);
    for (int s = 13; s < SmallCodeSymbols; ++s) small[s] = 5;
    w_.Put(SmallCodeSymbols, SmallCountBits);
    for (int i = 0; i < SmallCodeSymbols; ++i) {
      PutSmallLength(w_, small[i]);
      if (i == SmallZeroRunAfter - 1) w_.Put(0, SmallZeroRunBits);  // no zero run after the third
    }
    auto smallCodes = CanonicalCodes(small);
    w_.Put(uint32_t(literalLengths.size()), LiteralCountBits);
    for (uint8_t l : literalLengths) {
      const Code& c = smallCodes[l == 0 ? 0 : l + LengthSymbolBias];
      w_.Put(c.bits, c.length);
    }
    w_.Put(uint32_t(positionLengths.size()), SmallCountBits);
    for (uint8_t l : positionLengths) PutSmallLength(w_, l);
    literal_ = CanonicalCodes(literalLengths);
    position_ = CanonicalCodes(positionLengths);
  }

  void Literal(uint32_t symbol) { w_.Put(literal_[symbol].bits, literal_[symbol].length); }

  void Match(int length, uint32_t position) {
    Literal(uint32_t(length + MatchSymbolBias));
    int j = 0;
    while ((position >> j) != 0) ++j;
    w_.Put(position_[j].bits, position_[j].length);
    if (j >= 2) w_.Put(position - (1u << (j - 1)), j - 1);
  }

 private:
  BitWriter& w_;
  std::vector<Code> literal_, position_;
};

// A complete literal/length code of short lengths: literals 9 bits, matches 8 or 9 bits.
inline std::vector<uint8_t> FlatLiteralLengths() {
  std::vector<uint8_t> l(LiteralSymbols, 9);
  l[256] = l[257] = 8;
  return l;
}

// A complete position code: j from 0 to 14 in 4 bits, 15 and 16 in 5.
inline std::vector<uint8_t> FlatPositionLengths() {
  std::vector<uint8_t> l(PositionSymbols, 4);
  l[15] = l[16] = 5;
  return l;
}

}  // namespace fixture
