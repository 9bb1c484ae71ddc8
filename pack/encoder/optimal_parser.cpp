#include <algorithm>
#include <limits>

#include "pack/encoder/binary_tree.h"
#include "pack/encoder/block_splitter.h"
#include "pack/encoder/cost_model.h"
#include "pack/encoder/parse.h"

namespace encoder {

namespace {

constexpr int kTreeDepth = 64;
constexpr int kNiceLength = 256;  // a match this long is taken as it is, without weighing
// Passes after the first: each weighs symbols by the shares of the symbols the one before
// put in each block; the gains fade after about ten.
constexpr int kPasses = 10;
// Then passes with the blocks held where the best pass put them, so that symbols and codes
// settle on one another instead of chasing moving borders: each weighs symbols by the code
// lengths the writer would send for the best parse's blocks; they stop when one gains nothing.
constexpr int kSettlePasses = 8;
// Rounds of settling, each after the symbols the one before settled on are split afresh.
constexpr int kSettleRounds = 2;
constexpr size_t kSplitPiece = 256;  // symbols per starting piece of the block split
// The settled symbols are split once, so finer pieces cost little there.
constexpr size_t kResplitPiece = 128;
constexpr size_t kParseBytes = size_t(1) << 19;  // parsed at a time, to bound the memory

// Every match worth weighing at each position of one segment.
struct MatchTable {
  std::vector<uint32_t> first;  // first[i]..first[i+1]: the matches at segment position i
  std::vector<Match> matches;
  std::vector<uint8_t> skipped;  // inside a long match taken as it is: not a place to start
};

void CollectMatches(BinaryTree& tree, size_t begin, size_t end, MatchTable& t) {
  size_t n = end - begin;
  t.first.assign(n + 1, 0);
  t.matches.clear();
  t.skipped.assign(n, 0);
  Match found[MaxMatch];
  size_t skipUntil = begin;
  for (size_t pos = begin; pos < end; ++pos) {
    t.first[pos - begin] = uint32_t(t.matches.size());
    int limit = int(std::min<size_t>(MaxMatch, end - pos));
    if (pos < skipUntil) {
      t.skipped[pos - begin] = 1;
      tree.Skip(uint32_t(pos), limit);
      continue;
    }
    int count = tree.Find(uint32_t(pos), limit, found);
    for (int k = 0; k < count; ++k) t.matches.push_back(found[k]);
    if (count > 0 && found[count - 1].length >= kNiceLength) skipUntil = pos + found[count - 1].length;
  }
  t.first[n] = uint32_t(t.matches.size());
}

// The cheapest way through the segment under one cost model per block (blockBytes: where
// each model's bytes begin, relative to the segment).
void CheapestPath(const uint8_t* data, size_t n, const MatchTable& t, const std::vector<CostModel>& models,
                  const std::vector<size_t>& blockBytes, std::vector<Symbol>& out) {
  std::vector<float> cost(n + 1, std::numeric_limits<float>::infinity());
  std::vector<Match> step(n + 1, Match{0, 0});
  cost[0] = 0;
  size_t block = 0;
  for (size_t i = 0; i < n; ++i) {
    while (block + 1 < blockBytes.size() && blockBytes[block + 1] <= i) ++block;
    if (t.skipped[i]) continue;
    const CostModel& m = models[block];
    float c = cost[i];
    float lit = c + m.literal[data[i]];
    if (lit < cost[i + 1]) {
      cost[i + 1] = lit;
      step[i + 1] = {1, 0};
    }
    int prevLength = MinMatch - 1;
    for (uint32_t k = t.first[i]; k < t.first[i + 1]; ++k) {
      Match mt = t.matches[k];
      float base = c + m.slot[PositionSlot(mt.distance - 1u)];
      for (int len = prevLength + 1; len <= mt.length; ++len) {
        float v = base + m.literal[MatchCode(len)];
        if (v < cost[i + len]) {
          cost[i + len] = v;
          step[i + len] = {uint16_t(len), mt.distance};
        }
      }
      prevLength = mt.length;
    }
  }
  size_t first = out.size();
  for (size_t pos = n; pos > 0;) {
    Match s = step[pos];
    if (s.length == 1) {
      out.push_back({data[pos - 1], 0});
      pos -= 1;
    } else {
      out.push_back({MatchCode(s.length), uint16_t(s.distance - 1)});
      pos -= s.length;
    }
  }
  std::reverse(out.begin() + std::ptrdiff_t(first), out.end());
}

// With `exact`, each block's model is its writer's code lengths, and the blocks' bits as the
// writer sends them are returned; else the symbols' shares, which let a pass whose borders
// will move try symbols the codes do not hold yet, and 0 is returned.
uint64_t ModelsForBlocks(const std::vector<Symbol>& symbols, const std::vector<size_t>& starts,
                         std::vector<CostModel>& models, std::vector<size_t>& blockBytes, bool exact) {
  models.resize(starts.size());
  blockBytes.assign(starts.size(), 0);
  size_t bytes = 0;
  uint64_t bits = 0;
  for (size_t b = 0; b < starts.size(); ++b) {
    size_t end = b + 1 < starts.size() ? starts[b + 1] : symbols.size();
    blockBytes[b] = bytes;
    BlockHistogram h;
    for (size_t i = starts[b]; i < end; ++i) {
      h.Add(symbols[i]);
      bytes += IsMatch(symbols[i]) ? size_t(MatchLength(symbols[i])) : 1;
    }
    if (exact) {
      bits += ModelFromCode(h, models[b]);
    } else {
      ModelFromHistogram(h, models[b]);
    }
  }
  return bits;
}

// Block starts, as symbol indexes, for blocks that begin at the given bytes: a block whose
// first byte falls inside a match begins after it. Empty when a block would hold more
// symbols than a head can count.
std::vector<size_t> StartsAtBytes(const std::vector<Symbol>& symbols, const std::vector<size_t>& blockBytes) {
  std::vector<size_t> starts;
  size_t bytes = 0, b = 0;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (b < blockBytes.size() && bytes >= blockBytes[b]) {
      if (!starts.empty() && i - starts.back() > size_t(MaxBlockSymbols)) return {};
      starts.push_back(i);
      while (b < blockBytes.size() && bytes >= blockBytes[b]) ++b;
    }
    bytes += IsMatch(symbols[i]) ? size_t(MatchLength(symbols[i])) : 1;
  }
  if (starts.empty() || symbols.size() - starts.back() > size_t(MaxBlockSymbols)) return {};
  return starts;
}

}  // namespace

void ParseOptimal(const uint8_t* data, size_t from, size_t n, const SegmentSink& sink) {
  BinaryTree tree(data, n, kTreeDepth);
  for (size_t pos = 0; pos < from; ++pos) tree.Skip(uint32_t(pos), int(std::min<size_t>(MaxMatch, n - pos)));
  MatchTable table;
  for (size_t begin = from; begin < n; begin += kParseBytes) {
    size_t end = std::min(n, begin + kParseBytes);
    CollectMatches(tree, begin, end, table);
    std::vector<CostModel> models(1);
    StartingModel(data + begin, end - begin, models[0]);
    std::vector<size_t> blockBytes{0};
    Parse best;
    std::vector<Symbol> symbols;
    uint64_t bestBits = UINT64_MAX;
    for (int pass = 0; pass < kPasses; ++pass) {
      symbols.clear();
      CheapestPath(data + begin, end - begin, table, models, blockBytes, symbols);
      std::vector<size_t> starts = SplitBlocks(symbols.data(), symbols.size(), kSplitPiece);
      uint64_t bits = SplitBits(symbols.data(), symbols.size(), starts);
      if (bits < bestBits) {
        bestBits = bits;
        best.symbols = symbols;
        best.blockStarts = starts;
      }
      ModelsForBlocks(symbols, starts, models, blockBytes, false);
    }
    // Settling is judged by the blocks' size as the writer sends them, which the exact
    // models come with. The settled symbols are then split afresh, and settled again under
    // the new blocks when the split is smaller.
    bestBits = ModelsForBlocks(best.symbols, best.blockStarts, models, blockBytes, true);
    std::vector<CostModel> nextModels;
    std::vector<size_t> nextBytes;
    for (int round = 0; round < kSettleRounds; ++round) {
      if (round > 0) {
        std::vector<size_t> starts = SplitBlocks(best.symbols.data(), best.symbols.size(), kResplitPiece);
        uint64_t bits = ModelsForBlocks(best.symbols, starts, nextModels, nextBytes, true);
        if (bits >= bestBits) break;
        bestBits = bits;
        best.blockStarts = starts;
        models.swap(nextModels);
        blockBytes.swap(nextBytes);
      }
      for (int pass = 0; pass < kSettlePasses; ++pass) {
        symbols.clear();
        CheapestPath(data + begin, end - begin, table, models, blockBytes, symbols);
        std::vector<size_t> starts = StartsAtBytes(symbols, blockBytes);
        if (starts.empty()) break;
        uint64_t bits = ModelsForBlocks(symbols, starts, nextModels, nextBytes, true);
        if (bits >= bestBits) break;
        bestBits = bits;
        best.symbols = symbols;
        best.blockStarts = starts;
        models.swap(nextModels);
        blockBytes.swap(nextBytes);
      }
    }
    sink(best);
  }
}

}  // namespace encoder
