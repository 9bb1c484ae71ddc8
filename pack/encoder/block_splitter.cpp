#include "pack/encoder/block_splitter.h"

#include <memory>

#include "pack/encoder/block_code.h"

namespace encoder {

namespace {

// What the splitter weighs a block by: its symbols, and its head at 85% of the quick count.
// The writer sends heads tighter than the quick count, and a join or a border that saves
// head bits alone saves fewer than it seems; the share was found on the reference corpus.
uint64_t SplitCost(const BlockHistogram& h) {
  return BlockBits(h, false, 85);
}

struct Segment {
  size_t start;
  std::unique_ptr<BlockHistogram> histogram;
  uint64_t bits;
  int64_t joinGain;  // bits saved by joining with the next live segment; < 0 when none
};

int64_t JoinGain(const Segment& a, const Segment& b) {
  if (uint64_t(a.histogram->symbols) + b.histogram->symbols > uint64_t(MaxBlockSymbols)) return -1;
  BlockHistogram joined = *a.histogram;
  joined.Add(*b.histogram);
  return int64_t(a.bits + b.bits) - int64_t(SplitCost(joined));
}

BlockHistogram Histogram(const Symbol* symbols, size_t begin, size_t end) {
  BlockHistogram h;
  for (size_t i = begin; i < end; ++i) h.Add(symbols[i]);
  return h;
}

// The pieces put borders on a coarse grid; move each border by halving steps while the two
// blocks beside it get smaller.
void RefineBorders(const Symbol* symbols, size_t count, size_t piece, std::vector<size_t>& starts) {
  for (size_t b = 1; b < starts.size(); ++b) {
    size_t lo = starts[b - 1];
    size_t hi = b + 1 < starts.size() ? starts[b + 1] : count;
    BlockHistogram left = Histogram(symbols, lo, starts[b]);
    BlockHistogram right = Histogram(symbols, starts[b], hi);
    uint64_t bits = SplitCost(left) + SplitCost(right);
    for (size_t step = piece / 2; step >= 8; step /= 2) {
      for (int dir : {-1, 1}) {
        for (;;) {
          size_t at = starts[b];
          size_t to = dir < 0 ? (at - lo > step ? at - step : at) : (hi - at > step ? at + step : at);
          if (to == at) break;
          BlockHistogram moved = dir < 0 ? Histogram(symbols, to, at) : Histogram(symbols, at, to);
          BlockHistogram newLeft = left, newRight = right;
          if (dir < 0) {
            newLeft.Subtract(moved);
            newRight.Add(moved);
          } else {
            newLeft.Add(moved);
            newRight.Subtract(moved);
          }
          if (newLeft.symbols > uint32_t(MaxBlockSymbols) || newRight.symbols > uint32_t(MaxBlockSymbols))
            break;
          uint64_t newBits = SplitCost(newLeft) + SplitCost(newRight);
          if (newBits >= bits) break;
          bits = newBits;
          left = newLeft;
          right = newRight;
          starts[b] = to;
        }
      }
    }
  }
}

// Joins neighbouring blocks, the most saving join first, while a join saves bits.
void JoinNeighbours(const Symbol* symbols, size_t count, std::vector<size_t>& starts) {
  std::vector<Segment> segs;
  for (size_t b = 0; b < starts.size(); ++b) {
    size_t end = b + 1 < starts.size() ? starts[b + 1] : count;
    auto h = std::make_unique<BlockHistogram>(Histogram(symbols, starts[b], end));
    uint64_t bits = SplitCost(*h);
    segs.push_back({starts[b], std::move(h), bits, -1});
  }
  // Live segments form a list through next/prev.
  size_t n = segs.size();
  std::vector<size_t> next(n), prev(n);
  for (size_t i = 0; i < n; ++i) {
    next[i] = i + 1;
    prev[i] = i == 0 ? SIZE_MAX : i - 1;
  }
  for (size_t i = 0; i + 1 < n; ++i) segs[i].joinGain = JoinGain(segs[i], segs[i + 1]);
  for (;;) {
    size_t bestAt = SIZE_MAX;
    int64_t bestGain = 0;
    for (size_t i = 0; i < n; i = next[i])
      if (segs[i].joinGain > bestGain) {
        bestGain = segs[i].joinGain;
        bestAt = i;
      }
    if (bestAt == SIZE_MAX) break;
    size_t gone = next[bestAt];
    segs[bestAt].histogram->Add(*segs[gone].histogram);
    segs[bestAt].bits = segs[bestAt].bits + segs[gone].bits - uint64_t(bestGain);
    segs[gone].histogram.reset();
    next[bestAt] = next[gone];
    if (next[gone] < n) prev[next[gone]] = bestAt;
    segs[bestAt].joinGain = next[bestAt] < n ? JoinGain(segs[bestAt], segs[next[bestAt]]) : -1;
    if (prev[bestAt] != SIZE_MAX) segs[prev[bestAt]].joinGain = JoinGain(segs[prev[bestAt]], segs[bestAt]);
  }
  starts.clear();
  for (size_t i = 0; i < n; i = next[i]) starts.push_back(segs[i].start);
}

}  // namespace

std::vector<size_t> SplitBlocks(const Symbol* symbols, size_t count, size_t piece) {
  if (count == 0) return {0};
  if (piece == 0) piece = 1;
  if (piece > size_t(MaxBlockSymbols)) piece = MaxBlockSymbols;
  std::vector<size_t> starts;
  for (size_t start = 0; start < count; start += piece) starts.push_back(start);
  JoinNeighbours(symbols, count, starts);
  RefineBorders(symbols, count, piece, starts);
  // A moved border can leave a sliver of a block that is now better joined to a neighbour.
  size_t blocks = starts.size();
  JoinNeighbours(symbols, count, starts);
  if (starts.size() != blocks) RefineBorders(symbols, count, piece, starts);
  return starts;
}

uint64_t SplitBits(const Symbol* symbols, size_t count, const std::vector<size_t>& starts) {
  uint64_t bits = 0;
  for (size_t b = 0; b < starts.size(); ++b) {
    size_t end = b + 1 < starts.size() ? starts[b + 1] : count;
    BlockHistogram h;
    for (size_t i = starts[b]; i < end; ++i) h.Add(symbols[i]);
    bits += BlockBits(h);
  }
  return bits;
}

}  // namespace encoder
