// The three ways of turning input bytes into literal/length symbols, one per method, and the
// division of the symbols into blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pack/encoder/format.h"
#include "pack/encoder/hash_chain.h"

namespace encoder {

struct Parse {
  std::vector<Symbol> symbols;
  std::vector<size_t> blockStarts;  // index of each block's first symbol; the first is 0
};

// The quick parsers work through the input a segment at a time, so that the symbols of a
// large file are never all held at once; `chain` holds what earlier segments left for
// matches to reach back to. No match crosses `end`.
// Method 3: the longest match found on a short hash chain, taken at once.
void ParseGreedy(const uint8_t* data, size_t begin, size_t end, HashChain& chain, std::vector<Symbol>& out);
// Method 2: deeper chains, and a match is put off by one byte when the next one is longer.
void ParseLazy(const uint8_t* data, size_t begin, size_t end, HashChain& chain, std::vector<Symbol>& out);

// Method 1: cheapest path under the code lengths the previous pass gave each block, repeated
// a few times, with the blocks chosen anew after each pass. Parses data[from, n), with the
// bytes before `from` there for matches to reach back to. Hands over each piece's symbols
// and blocks in input order.
using SegmentSink = std::function<void(const Parse&)>;
void ParseOptimal(const uint8_t* data, size_t from, size_t n, const SegmentSink& sink);

// A worthwhile match: a three-byte match from far away costs more than three literals.
inline bool WorthMatching(int length, int distance) {
  return length > MinMatch || (length == MinMatch && distance <= 4096);
}

}  // namespace encoder
