#include "pack/encoder/huffman_lengths.h"

#include <algorithm>
#include <array>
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
  PackageMerge(const std::vector<Leaf>& leaves, int maxBits) : leaves_(leaves), lists_(maxBits) {
    nodes_.reserve(size_t(maxBits) * leaves.size() * 2);
    int first = NewNode(leaves_[0].weight, 1, -1);
    int second = NewNode(leaves_[1].weight, 2, -1);
    for (auto& list : lists_) list = {first, second};
  }

  void Run(uint8_t* lengths) {
    int m = int(leaves_.size());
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
    int m = int(leaves_.size());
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

  const std::vector<Leaf>& leaves_;
  std::vector<std::array<int, 2>> lists_;
  std::vector<Node> nodes_;
};

// Plain Huffman lengths by the two-queue method over leaves sorted by weight.
int HuffmanDepths(const std::vector<Leaf>& leaves, uint8_t* lengths) {
  int m = int(leaves.size());
  // Kept from call to call: the block splitter asks for lengths many thousand times.
  thread_local std::vector<uint64_t> weight;
  thread_local std::vector<int> parent, depth;
  weight.assign(size_t(2 * m - 1), 0);
  parent.assign(size_t(2 * m - 1), 0);
  for (int i = 0; i < m; ++i) weight[size_t(i)] = leaves[size_t(i)].weight;
  int leaf = 0, inner = m;
  auto takeSmallest = [&](int created) {
    if (leaf < m && (inner >= created || weight[size_t(leaf)] <= weight[size_t(inner)])) return leaf++;
    return inner++;
  };
  for (int k = m; k < 2 * m - 1; ++k) {
    int a = takeSmallest(k);
    int b = takeSmallest(k);
    weight[size_t(k)] = weight[size_t(a)] + weight[size_t(b)];
    parent[size_t(a)] = parent[size_t(b)] = k;
  }
  depth.assign(size_t(2 * m - 1), 0);
  int deepest = 0;
  for (int k = 2 * m - 3; k >= 0; --k) {
    depth[size_t(k)] = depth[size_t(parent[size_t(k)])] + 1;
    if (k < m) deepest = std::max(deepest, depth[size_t(k)]);
  }
  for (int i = 0; i < m; ++i) lengths[leaves[size_t(i)].symbol] = uint8_t(depth[size_t(i)]);
  return deepest;
}

// Keys (frequency << 32 | symbol), gathered in symbol order, put in order of frequency and
// then symbol. Blocks ask for codes many thousand times and their frequencies are small, so a
// stable radix pass per byte of the largest frequency beats a comparison sort.
void SortByFrequency(std::vector<uint64_t>& keys, uint32_t maxFreq) {
  if (maxFreq >= (1u << 16)) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  thread_local std::vector<uint64_t> other;
  other.resize(keys.size());
  for (int shift = 32; shift < 48 && (maxFreq >> (shift - 32)) != 0; shift += 8) {
    uint32_t start[257] = {};
    for (uint64_t k : keys) ++start[((k >> shift) & 0xff) + 1];
    for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
    for (uint64_t k : keys) other[start[(k >> shift) & 0xff]++] = k;
    keys.swap(other);
  }
}

}  // namespace

void LimitedLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lengths) {
  // Weight then symbol, in one number that sorts fast.
  thread_local std::vector<uint64_t> keys;
  thread_local std::vector<Leaf> leaves;
  keys.clear();
  uint32_t maxFreq = 0;
  for (int s = 0; s < n; ++s) {
    lengths[s] = 0;
    if (freq[s]) {
      keys.push_back(uint64_t(freq[s]) << 32 | uint32_t(s));
      maxFreq = std::max(maxFreq, freq[s]);
    }
  }
  int m = int(keys.size());
  if (m == 0) return;
  if (m <= 2) {
    for (uint64_t k : keys) lengths[uint32_t(k)] = 1;
    return;
  }
  SortByFrequency(keys, maxFreq);
  leaves.clear();
  for (uint64_t k : keys) leaves.push_back({k >> 32, int(uint32_t(k))});
  // The unlimited optimum, when it keeps within the limit, is also the limited one; package-
  // merge is needed only for the skewed rest.
  if (HuffmanDepths(leaves, lengths) <= maxBits) return;
  for (const Leaf& l : leaves) lengths[l.symbol] = 0;
  // No code needs to be longer than m - 1 bits.
  PackageMerge(leaves, std::min(maxBits, m - 1)).Run(lengths);
}

void CostedLengths(const uint32_t* freq, int n, const uint32_t* sendCost, int maxBits, uint8_t* lengths) {
  const uint64_t full = uint64_t(1) << maxBits;
  // A symbol's choice depends on its frequency alone, and a block's symbols share few
  // frequencies (most are rare), so each search step weighs every frequency once.
  thread_local std::vector<int> used;
  thread_local std::vector<uint64_t> keys;
  used.clear();
  keys.clear();
  uint32_t maxFreq = 0;
  for (int s = 0; s < n; ++s) {
    lengths[s] = 0;
    if (freq[s]) {
      used.push_back(s);
      keys.push_back(uint64_t(freq[s]) << 32 | uint32_t(s));
      maxFreq = std::max(maxFreq, freq[s]);
    }
  }
  SortByFrequency(keys, maxFreq);
  struct Group {
    uint32_t freq;
    uint32_t symbols;
    int length;
  };
  thread_local std::vector<Group> groups;
  groups.clear();
  for (uint64_t k : keys) {
    uint32_t f = uint32_t(k >> 32);
    if (groups.empty() || groups.back().freq != f) groups.push_back({f, 0, 0});
    ++groups.back().symbols;
  }
  // Each frequency's cheapest length when a unit of code space costs `price`; the code space
  // taken, in units of 2^-maxBits.
  auto choose = [&](double price) {
    uint64_t space = 0;
    for (Group& g : groups) {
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
  for (int s : used) {
    auto g = std::lower_bound(groups.begin(), groups.end(), freq[s],
                              [](const Group& a, uint32_t f) { return a.freq < f; });
    lengths[s] = uint8_t(g->length);
  }
  // The space left is a multiple of the longest code's unit, so shortening codes one step at
  // a time, the one that saves most first, fills it exactly.
  while (space < full) {
    int pick = -1;
    int64_t pickGain = 0;
    for (int s : used) {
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
