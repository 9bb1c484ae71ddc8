#include "pack/encoder/huffman_lengths.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "decode/format_constants.h"

namespace encoder {

namespace {

// Boundary package-merge (Katajainen, Moffat, Turpin): one list per allowed code length,
// each keeping only its two lookahead chains; a chain node records how many of the lightest
// leaves the list has taken so far, and `tail` the node of the list below it.
struct Leaf {
  uint64_t weight;
  int symbol;
};
struct Node {
  uint64_t weight;
  int count;
  int tail;
};

class PackageMerge {
 public:
  PackageMerge(const Leaf* leaves, int count, int maxBits) : leaves_(leaves), m_(count), lists_(maxBits) {
    nodes_.reserve(size_t(maxBits) * size_t(count) * 2);
    int first = NewNode(leaves_[0].weight, 1, -1);
    int second = NewNode(leaves_[1].weight, 2, -1);
    for (auto& list : lists_) list = {first, second};
  }

  void Run(uint8_t* lengths) {
    int m = m_;
    int top = int(lists_.size()) - 1;
    for (int i = 0; i < 2 * m - 4; ++i) Step(top);
    for (int node = lists_[top][1]; node >= 0; node = nodes_[node].tail)
      for (int k = 0; k < nodes_[node].count; ++k) ++lengths[leaves_[k].symbol];
  }

 private:
  int NewNode(uint64_t weight, int count, int tail) {
    nodes_.push_back({weight, count, tail});
    return int(nodes_.size()) - 1;
  }

  void Step(int index) {
    int m = m_;
    int last = nodes_[lists_[index][1]].count;
    if (index == 0 && last >= m) return;
    int old = lists_[index][1];
    lists_[index][0] = old;
    if (index == 0) {
      lists_[index][1] = NewNode(leaves_[last].weight, last + 1, -1);
      return;
    }
    uint64_t sum = nodes_[lists_[index - 1][0]].weight + nodes_[lists_[index - 1][1]].weight;
    if (last < m && sum > leaves_[last].weight) {
      lists_[index][1] = NewNode(leaves_[last].weight, last + 1, nodes_[old].tail);
    } else {
      lists_[index][1] = NewNode(sum, last, lists_[index - 1][1]);
      Step(index - 1);
      Step(index - 1);
    }
  }

  const Leaf* leaves_;
  int m_;
  std::vector<std::array<int, 2>> lists_;
  std::vector<Node> nodes_;
};

// Plain Huffman lengths by the two-queue method over leaves sorted by weight.
int HuffmanDepths(const Leaf* leaves, int m, uint8_t* lengths) {
  uint64_t weight[2 * LiteralSymbols - 1];
  uint16_t parent[2 * LiteralSymbols - 1], depth[2 * LiteralSymbols - 1];
  for (int i = 0; i < m; ++i) weight[i] = leaves[i].weight;
  int leaf = 0, inner = m;
  auto takeSmallest = [&](int created) {
    if (leaf < m && (inner >= created || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  for (int k = m; k < 2 * m - 1; ++k) {
    int a = takeSmallest(k);
    int b = takeSmallest(k);
    weight[k] = weight[a] + weight[b];
    parent[a] = parent[b] = uint16_t(k);
  }
  depth[2 * m - 2] = 0;
  int deepest = 0;
  for (int k = 2 * m - 3; k >= 0; --k) {
    depth[k] = uint16_t(depth[parent[k]] + 1);
    if (k < m) deepest = std::max<int>(deepest, depth[k]);
  }
  for (int i = 0; i < m; ++i) lengths[leaves[i].symbol] = uint8_t(depth[i]);
  return deepest;
}

// Keys (frequency << 32 | symbol), gathered in symbol order, put in order of frequency and
// then symbol. Blocks ask for codes many thousand times and their frequencies are small, so a
// stable radix pass per byte of the largest frequency beats a comparison sort.
void SortByFrequency(uint64_t* keys, int m, uint32_t maxFreq) {
  if (maxFreq >= (1u << 16)) {
    std::sort(keys, keys + m);
    return;
  }
  uint64_t other[LiteralSymbols];
  uint64_t *from = keys, *to = other;
  for (int shift = 32; shift < 48 && (maxFreq >> (shift - 32)) != 0; shift += 8) {
    uint32_t start[257] = {};
    for (int i = 0; i < m; ++i) ++start[((from[i] >> shift) & 0xff) + 1];
    for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
    for (int i = 0; i < m; ++i) to[start[(from[i] >> shift) & 0xff]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + m, keys);
}

// The scratch space of the routines below is on the stack: the tool's threads must not hold
// thread_local objects with destructors, which MinGW's run-time can free twice when a thread
// ends (a crash in Windows' heap as `sfx.exe pack` finishes).
void CheckAlphabet(int n) {
  if (n < 0 || n > LiteralSymbols) throw std::length_error("code lengths: alphabet larger than the format's");
}

}  // namespace

void LimitedLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lengths) {
  CheckAlphabet(n);
  // Weight then symbol, in one number that sorts fast.
  uint64_t keys[LiteralSymbols];
  int m = 0;
  uint32_t maxFreq = 0;
  for (int s = 0; s < n; ++s) {
    lengths[s] = 0;
    if (freq[s]) {
      keys[m++] = uint64_t(freq[s]) << 32 | uint32_t(s);
      maxFreq = std::max(maxFreq, freq[s]);
    }
  }
  if (m == 0) return;
  if (m <= 2) {
    for (int i = 0; i < m; ++i) lengths[uint32_t(keys[i])] = 1;
    return;
  }
  SortByFrequency(keys, m, maxFreq);
  Leaf leaves[LiteralSymbols];
  for (int i = 0; i < m; ++i) leaves[i] = {keys[i] >> 32, int(uint32_t(keys[i]))};
  // The unlimited optimum, when it keeps within the limit, is also the limited one; package-
  // merge is needed only for the skewed rest.
  if (HuffmanDepths(leaves, m, lengths) <= maxBits) return;
  for (int i = 0; i < m; ++i) lengths[leaves[i].symbol] = 0;
  // No code needs to be longer than m - 1 bits.
  PackageMerge(leaves, m, std::min(maxBits, m - 1)).Run(lengths);
}

void CostedLengths(const uint32_t* freq, int n, const uint32_t* sendCost, int maxBits, uint8_t* lengths) {
  const uint64_t full = uint64_t(1) << maxBits;
  // A symbol's choice depends on its frequency alone, and a block's symbols share few
  // frequencies (most are rare), so each search step weighs every frequency once.
  CheckAlphabet(n);
  int used[LiteralSymbols];
  uint64_t keys[LiteralSymbols];
  int m = 0;
  uint32_t maxFreq = 0;
  for (int s = 0; s < n; ++s) {
    lengths[s] = 0;
    if (freq[s]) {
      used[m] = s;
      keys[m++] = uint64_t(freq[s]) << 32 | uint32_t(s);
      maxFreq = std::max(maxFreq, freq[s]);
    }
  }
  SortByFrequency(keys, m, maxFreq);
  struct Group {
    uint32_t freq;
    uint32_t symbols;
    int length;
  };
  Group groups[LiteralSymbols];
  int groupCount = 0;
  for (int i = 0; i < m; ++i) {
    uint32_t f = uint32_t(keys[i] >> 32);
    if (groupCount == 0 || groups[groupCount - 1].freq != f) groups[groupCount++] = {f, 0, 0};
    ++groups[groupCount - 1].symbols;
  }
  // Each frequency's cheapest length when a unit of code space costs `price`; the code space
  // taken, in units of 2^-maxBits.
  auto choose = [&](double price) {
    uint64_t space = 0;
    for (int i = 0; i < groupCount; ++i) {
      Group& g = groups[i];
      double best = 0;
      int bestLen = 0;
      for (int len = 1; len <= maxBits; ++len) {
        double units = double(uint64_t(1) << (maxBits - len));
        double cost = double(g.freq) * len + double(sendCost[len]) + price * units;
        if (bestLen == 0 || cost < best) {
          best = cost;
          bestLen = len;
        }
      }
      g.length = bestLen;
      space += uint64_t(g.symbols) << (maxBits - bestLen);
    }
    return space;
  };
  double low = 0, high = 1.0 / double(full);
  while (choose(high) > full) high *= 2;
  if (choose(low) > full) {
    for (int step = 0; step < 24; ++step) {
      double mid = (low + high) / 2;
      (choose(mid) > full ? low : high) = mid;
    }
  }
  uint64_t space = choose(high);
  for (int i = 0; i < m; ++i) {
    int s = used[i];
    auto g = std::lower_bound(groups, groups + groupCount, freq[s],
                              [](const Group& a, uint32_t f) { return a.freq < f; });
    lengths[s] = uint8_t(g->length);
  }
  // The space left is a multiple of the longest code's unit, so shortening codes one step at
  // a time, the one that saves most first, fills it exactly.
  while (space < full) {
    int pick = -1;
    int64_t pickGain = 0;
    for (int i = 0; i < m; ++i) {
      int s = used[i];
      int len = lengths[s];
      if (len <= 1 || (uint64_t(1) << (maxBits - len)) > full - space) continue;
      int64_t gain = int64_t(freq[s]) + int64_t(sendCost[len]) - int64_t(sendCost[len - 1]);
      if (pick < 0 || gain > pickGain) {
        pick = s;
        pickGain = gain;
      }
    }
    space += uint64_t(1) << (maxBits - lengths[pick]);
    --lengths[pick];
  }
}

void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  uint32_t count[MaxCodeLength + 1] = {};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  uint32_t next[MaxCodeLength + 1] = {};
  uint32_t code = 0;
  for (int len = 1; len <= MaxCodeLength; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; ++s) codes[s] = lengths[s] ? uint16_t(next[lengths[s]]++) : 0;
}

}  // namespace encoder
