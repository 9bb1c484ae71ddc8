// Code lengths under a limit: complete codes, within the limit, and as cheap as any code
// that keeps to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "pack/encoder/huffman_lengths.h"

namespace {

using encoder::CanonicalCodes;
using encoder::CostedLengths;
using encoder::LimitedLengths;

uint64_t Cost(const std::vector<uint32_t>& f, const std::vector<uint8_t>& len) {
  uint64_t c = 0;
  for (size_t i = 0; i < f.size(); ++i) c += uint64_t(f[i]) * len[i];
  return c;
}

// Kraft sum in units of 2^-maxLen; a complete code sums to exactly 2^maxLen.
uint64_t Kraft(const std::vector<uint8_t>& len, int maxLen) {
  uint64_t k = 0;
  for (uint8_t l : len)
    if (l) k += uint64_t(1) << (maxLen - l);
  return k;
}

// The cheapest complete code within the limit, by trying every length assignment.
uint64_t BruteForceBest(const std::vector<uint32_t>& f, int limit) {
  std::vector<size_t> used;
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i]) used.push_back(i);
  std::vector<int> len(used.size(), 1);
  uint64_t best = UINT64_MAX;
  for (;;) {
    uint64_t kraft = 0, cost = 0;
    for (size_t i = 0; i < used.size(); ++i) {
      kraft += uint64_t(1) << (limit - len[i]);
      cost += uint64_t(f[used[i]]) * uint64_t(len[i]);
    }
    if (kraft == (uint64_t(1) << limit)) best = std::min(best, cost);
    size_t k = 0;
    while (k < len.size() && len[k] == limit) len[k++] = 1;
    if (k == len.size()) break;
    ++len[k];
  }
  return best;
}

struct LimitCase {
  const char* name;
  std::vector<uint32_t> freq;
  int limit;
};

class LimitedLengthsCase : public testing::TestWithParam<LimitCase> {};

TEST_P(LimitedLengthsCase, CompleteWithinTheLimitAndCheapest) {
  const LimitCase& c = GetParam();
  std::vector<uint8_t> len(c.freq.size(), 99);
  LimitedLengths(c.freq.data(), int(c.freq.size()), c.limit, len.data());
  for (size_t i = 0; i < c.freq.size(); ++i) {
    if (c.freq[i] == 0) {
      EXPECT_EQ(len[i], 0) << i;
    } else {
      EXPECT_GE(len[i], 1) << i;
    }
    EXPECT_LE(len[i], c.limit) << i;
  }
  EXPECT_EQ(Kraft(len, c.limit), uint64_t(1) << c.limit);
  EXPECT_EQ(Cost(c.freq, len), BruteForceBest(c.freq, c.limit));
}

INSTANTIATE_TEST_SUITE_P(
    Small, LimitedLengthsCase,
    testing::Values(LimitCase{"TwoSymbols", {5, 0, 9}, 4}, LimitCase{"ThreeEqual", {1, 1, 1}, 3},
                    LimitCase{"SkewedFree", {1, 2, 4, 8, 16, 32}, 6},
                    LimitCase{"SkewedLimited", {1, 2, 4, 8, 16, 32, 64}, 4},
                    LimitCase{"FibonacciLimited", {1, 1, 2, 3, 5, 8, 13, 21}, 4},
                    LimitCase{"TightestLimit", {1, 1, 1, 100, 1000, 7, 2, 3}, 3},
                    LimitCase{"ZerosBetween", {0, 9, 0, 1, 0, 1, 0, 40, 3, 0}, 3},
                    // Weights sorted a byte at a time, and past 16 bits
                    LimitCase{"WeightsAcrossBytes", {256, 255, 1, 300, 511, 65535, 2}, 4},
                    LimitCase{"WeightsPastSixteenBits", {65536, 1, 70000, 65535, 3, 3}, 4}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LimitedLengths, AFibonacciAlphabetIsHeldToSixteenBits) {
  // Plain Huffman would make these codes 21 bits deep.
  std::vector<uint32_t> f = {1, 1};
  while (f.size() < 22) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
  f.insert(f.begin() + 5, 300, 0);  // unused symbols among them
  std::vector<uint8_t> len(f.size());
  LimitedLengths(f.data(), int(f.size()), 16, len.data());
  EXPECT_EQ(*std::max_element(len.begin(), len.end()), 16);
  EXPECT_EQ(Kraft(len, 16), uint64_t(1) << 16);
  // Heavier symbols never get longer codes.
  for (size_t i = 0; i + 1 < f.size(); ++i)
    for (size_t j = 0; j < f.size(); ++j)
      if (f[i] && f[j] && f[i] > f[j]) {
        EXPECT_LE(len[i], len[j]);
      }
}

TEST(LimitedLengths, OneUsedSymbolGetsOneBit) {
  uint32_t f[5] = {0, 0, 7, 0, 0};
  uint8_t len[5];
  LimitedLengths(f, 5, 16, len);
  EXPECT_EQ(std::vector<uint8_t>(len, len + 5), (std::vector<uint8_t>{0, 0, 1, 0, 0}));
}

TEST(CodeLengths, AnAlphabetLargerThanTheFormatsIsRefused) {
  // Their scratch space is sized for the format's largest alphabet.
  std::vector<uint32_t> f(511, 1);
  std::vector<uint8_t> len(f.size());
  std::vector<uint32_t> sendCost(17, 0);
  EXPECT_THROW(LimitedLengths(f.data(), int(f.size()), 16, len.data()), std::length_error);
  EXPECT_THROW(CostedLengths(f.data(), int(f.size()), sendCost.data(), 16, len.data()), std::length_error);
}

struct CostedCase {
  const char* name;
  std::vector<uint32_t> freq;
  std::vector<uint32_t> sendCost;  // indexed by length, [0] unused
  std::vector<uint8_t> expected;   // empty: any complete code within the limit
};

class CostedLengthsCase : public testing::TestWithParam<CostedCase> {};

TEST_P(CostedLengthsCase, CompleteWithinTheLimitAndWeighedByWhatLengthsCost) {
  const CostedCase& c = GetParam();
  int limit = int(c.sendCost.size()) - 1;
  std::vector<uint8_t> len(c.freq.size(), 99);
  CostedLengths(c.freq.data(), int(c.freq.size()), c.sendCost.data(), limit, len.data());
  for (size_t i = 0; i < c.freq.size(); ++i) {
    EXPECT_EQ(len[i] == 0, c.freq[i] == 0) << i;
    EXPECT_LE(len[i], limit) << i;
  }
  EXPECT_EQ(Kraft(len, limit), uint64_t(1) << limit);
  if (!c.expected.empty()) {
    EXPECT_EQ(len, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Small, CostedLengthsCase,
    testing::Values(
        // Free lengths: the plain optimum.
        CostedCase{"FreeLengths", {8, 4, 2, 1, 1}, {0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 4}},
        // 1 2 3 3 and 2 2 2 2 cost the same in symbols; sending only 2s is cheaper.
        CostedCase{"OneLengthIsCheapToSend", {10, 6, 5, 5}, {0, 10, 0, 10, 10}, {2, 2, 2, 2}},
        // Rare symbols pushed to the limit rather than pay for a length of their own.
        CostedCase{"RareSymbolsShareALength", {0, 50, 1, 2, 0, 3, 4}, {0, 0, 9, 9, 0}, {0, 1, 4, 4, 0, 3, 2}},
        CostedCase{"UnusedSymbolsStayUnused", {0, 3, 0, 3, 0, 3, 0, 3, 1}, {0, 2, 1, 1, 3, 5}, {}},
        // Weights that several symbols share, some past one byte: each symbol gets a length.
        CostedCase{"SharedWeights", {300, 1, 300, 0, 1, 256, 1, 300}, {0, 0, 0, 0, 0}, {}},
        CostedCase{"ManySymbolsUnderSixteenBits",
                   std::vector<uint32_t>(510, 1),
                   {0, 5, 5, 5, 5, 5, 5, 5, 5, 2, 1, 3, 5, 5, 5, 5, 5},
                   {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CanonicalCodes, ShorterFirstThenBySymbol) {
  // The lengths 3 3 3 3 3 2 4 4 give 010 011 100 101 110 00 1110 1111.
  uint8_t len[8] = {3, 3, 3, 3, 3, 2, 4, 4};
  uint16_t code[8];
  CanonicalCodes(len, 8, code);
  EXPECT_EQ(std::vector<uint16_t>(code, code + 8), (std::vector<uint16_t>{2, 3, 4, 5, 6, 0, 14, 15}));
}

}  // namespace
