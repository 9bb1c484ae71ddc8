#include "pack/encoder/hash_chain.h"
#include "pack/encoder/parse.h"

namespace encoder {

namespace {
constexpr int kChainDepth = 6;
constexpr int kNiceLength = 48;
}  // namespace

void ParseGreedy(const uint8_t* data, size_t n, std::vector<Symbol>& out) {
  HashChain chain(data, n);
  uint32_t i = 0;
  while (i < n) {
    int limit = n - i < size_t(kMaxMatch) ? int(n - i) : kMaxMatch;
    Match m = chain.Longest(i, limit, kChainDepth, kNiceLength);
    if (m.length && WorthMatching(m.length, m.distance)) {
      out.push_back({MatchCode(m.length), uint16_t(m.distance - 1)});
      for (uint32_t end = i + m.length; i < end; ++i) chain.Insert(i);
    } else {
      out.push_back({data[i], 0});
      chain.Insert(i++);
    }
  }
}

}  // namespace encoder
