/*
 * Greedy parse for method 3: at each position it takes the longest chain match that WorthMatching
 * accepts, and otherwise emits one literal.
 */
#include "pack/encoder/hash_chain.h"
#include "pack/encoder/parse.h"

namespace encoder {

namespace {
constexpr int kChainDepth = 6;
constexpr int kNiceLength = 48;
}  // namespace

void ParseGreedy(const uint8_t* data, size_t begin, size_t end, HashChain& chain, std::vector<Symbol>& out) {
  uint32_t i = uint32_t(begin);
  while (i < end) {
    int limit = end - i < size_t(MaxMatch) ? int(end - i) : MaxMatch;
    Match m = chain.Longest(i, limit, kChainDepth, kNiceLength);
    if (m.length && WorthMatching(m.length, m.distance)) {
      out.push_back({MatchCode(m.length), uint16_t(m.distance - 1)});
      // Every byte a match covers is inserted, so later positions can match back into the copied
      // bytes.
      for (uint32_t last = i + m.length; i < last; ++i) chain.Insert(i);
    } else {
      out.push_back({data[i], 0});
      chain.Insert(i++);
    }
  }
}

}  // namespace encoder
