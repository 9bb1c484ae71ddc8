#include "pack/encoder/hash_chain.h"
#include "pack/encoder/parse.h"

namespace encoder {

namespace {
constexpr int kChainDepth = 48;
constexpr int kNiceLength = 128;
constexpr int kNoLazyAbove = 64;  // a match this long is taken without looking one byte on

Match Find(const HashChain& chain, size_t end, uint32_t pos) {
  if (pos >= end) return {0, 0};
  int limit = end - pos < size_t(MaxMatch) ? int(end - pos) : MaxMatch;
  Match m = chain.Longest(pos, limit, kChainDepth, kNiceLength);
  if (m.length && !WorthMatching(m.length, m.distance)) m = {0, 0};
  return m;
}
}  // namespace

void ParseLazy(const uint8_t* data, size_t begin, size_t end, HashChain& chain, std::vector<Symbol>& out) {
  // Each position goes into the chain right after its own search, and only positions of
  // this segment: the next segment searches from its first position before adding it.
  auto insert = [&](uint32_t pos) {
    if (pos < end) chain.Insert(pos);
  };
  uint32_t i = uint32_t(begin);
  Match cur = Find(chain, end, i);
  insert(i);
  while (i < end) {
    if (cur.length == 0) {
      out.push_back({data[i], 0});
      ++i;
      cur = Find(chain, end, i);
      insert(i);
      continue;
    }
    if (cur.length < kNoLazyAbove) {
      Match next = Find(chain, end, i + 1);
      if (next.length > cur.length) {
        out.push_back({data[i], 0});
        ++i;
        insert(i);
        cur = next;
        continue;
      }
    }
    out.push_back({MatchCode(cur.length), uint16_t(cur.distance - 1)});
    for (uint32_t last = i + cur.length; ++i < last;) insert(i);
    cur = Find(chain, end, i);
    insert(i);
  }
}

}  // namespace encoder
