// Block splitting: a border where the symbol statistics change, none where they do not, and
// no block above the 65536 symbols that a block head can count.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pack/encoder/bit_writer.h"
#include "pack/encoder/block_code.h"
#include "pack/encoder/block_splitter.h"
#include "pack/encoder/block_writer.h"

namespace {

using encoder::Symbol;

std::vector<Symbol> Literals(size_t n, int first, int span, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Symbol> s;
  for (size_t i = 0; i < n; ++i) s.push_back({uint16_t(first + int(rng() % uint32_t(span))), 0});
  return s;
}

TEST(SplitBlocks, PutsOneBorderWhereTheAlphabetChanges) {
  std::vector<Symbol> s = Literals(20000, 'a', 16, 1);
  std::vector<Symbol> upper = Literals(30000, 'A', 16, 2);
  s.insert(s.end(), upper.begin(), upper.end());
  std::vector<size_t> starts = encoder::SplitBlocks(s.data(), s.size(), 256);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], 0u);
  EXPECT_NEAR(double(starts[1]), 20000.0, 8.0);
  EXPECT_LT(encoder::SplitBits(s.data(), s.size(), starts), encoder::SplitBits(s.data(), s.size(), {0}));
}

TEST(SplitBlocks, KeepsEvenlySpreadSymbolsInOneBlock) {
  // Every stretch holds the 16 values equally often: no block could have a better code.
  std::vector<Symbol> s;
  for (int i = 0; i < 50000; ++i) s.push_back({uint16_t(i % 16), 0});
  EXPECT_EQ(encoder::SplitBlocks(s.data(), s.size(), 256), std::vector<size_t>{0});
}

TEST(SplitBlocks, NoBlockHoldsMoreThan65536Symbols) {
  std::vector<Symbol> s = Literals(200000, 0, 256, 4);
  std::vector<size_t> starts = encoder::SplitBlocks(s.data(), s.size(), 4096);
  ASSERT_GE(starts.size(), 4u);
  for (size_t b = 0; b < starts.size(); ++b) {
    size_t end = b + 1 < starts.size() ? starts[b + 1] : s.size();
    EXPECT_GT(end, starts[b]);
    EXPECT_LE(end - starts[b], 65536u);
  }
}

TEST(BlockBits, CountsTheHeadAndTheSymbols) {
  // Two byte values, once each: one bit per symbol, and a head of count 16, code-length code
  // (5 + 3 + 3 + 3 + 2 bits: lengths 0 0 1, no zero run; all literal lengths are 1),
  // literal code (9 + the zero runs and the two lengths), position code 5 + 5.
  encoder::BlockHistogram h;
  h.Add(Symbol{'a', 0});
  h.Add(Symbol{'b', 0});
  uint64_t bits = encoder::BlockBits(h);
  // 'a' is 97: a run of 97 zeros (symbol 2, 9 extra bits), then lengths 1 and 1, which with
  // two code-length symbols (2 and 3) in use take one bit each.
  uint64_t head = 16 + (5 + 3 + 3 + 3 + 3 + 2) + (9 + 1 + 9 + 1 + 1) + (5 + 5);
  EXPECT_EQ(bits, head + 2);
}

TEST(BlockBits, TheWriterSendsTheTightHeadAndCountsItExactly) {
  // Skewed literals with gaps between the values used, and matches of scattered lengths and
  // distances: heads with runs of zeros of every size and lengths worth weighing.
  std::mt19937 rng(7);
  std::vector<Symbol> s;
  for (int i = 0; i < 3000; ++i) {
    if (rng() % 4 == 0) {
      s.push_back({encoder::MatchCode(3 + int(rng() % 40) * int(rng() % 3)), uint16_t(rng() % 9000)});
    } else {
      s.push_back({uint16_t(std::min<uint32_t>(rng() % 200, rng() % 200) * 3 % 256), 0});
    }
  }
  encoder::BlockHistogram h;
  for (Symbol x : s) h.Add(x);
  encoder::BitWriter out;
  encoder::WriteBlock(s.data(), s.size(), out);
  EXPECT_EQ(out.BitCount(), encoder::BlockBits(h, true));
  EXPECT_LT(encoder::BlockBits(h, true), encoder::BlockBits(h));
}

}  // namespace
