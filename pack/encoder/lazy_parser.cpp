#include "pack/encoder/hash_chain.h"
#include "pack/encoder/parse.h"

namespace encoder {

namespace {
constexpr int kChainDepth = 48;
constexpr int kNiceLength = 128;
constexpr int kNoLazyAbove = 64;  // a match this long is taken without looking one byte on

Match Find(const HashChain& chain, size_t n, uint32_t pos) {
  if (pos >= n) return {0, 0};
  int limit = n - pos < size_t(kMaxMatch) ? int(n - pos) : kMaxMatch;
  Match m = chain.Longest(pos, limit, kChainDepth, kNiceLength);
  if (m.length && !WorthMatching(m.length, m.distance)) m = {0, 0};
  return m;
}
}  // namespace

void ParseLazy(const uint8_t* data, size_t n, std::vector<Symbol>& out) {
  HashChain chain(data, n);
  uint32_t i = 0;
  Match cur = Find(chain, n, i);
  chain.Insert(i);
  while (i < n) {
    if (cur.length == 0) {
      out.push_back({data[i], 0});
      ++i;
      cur = Find(chain, n, i);
      chain.Insert(i);
      continue;
    }
    if (cur.length < kNoLazyAbove) {
      Match next = Find(chain, n, i + 1);
      if (next.length > cur.length) {
        out.push_back({data[i], 0});
        ++i;
        chain.Insert(i);
        cur = next;
        continue;
      }
    }
    out.push_back({MatchCode(cur.length), uint16_t(cur.distance - 1)});
    for (uint32_t end = i + cur.length; ++i < end;) chain.Insert(i);
    cur = Find(chain, n, i);
    chain.Insert(i);
  }
}

}  // namespace encoder
