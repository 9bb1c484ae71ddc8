// Hand-made symbol sequences written as blocks, read back by the stub's decoder: the forms a
// code takes at its edges (one symbol, escaped lengths, every symbol, a full 65536-symbol
// block) must all come out as the decoder reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pack/encoder/bit_writer.h"
#include "pack/encoder/block_writer.h"
#include "pack/encoder/format.h"
#include "tests/support/harness.h"
#include "tests/support/stub_decode.h"

namespace {

using encoder::Symbol;
using Bytes = std::vector<uint8_t>;
using Symbols = std::vector<Symbol>;

Symbol Lit(int b) {
  return {uint16_t(b), 0};
}
Symbol Copy(int length, int distance) {
  return {encoder::MatchCode(length), uint16_t(distance - 1)};
}

// What the symbols stand for, expanded the plain way.
Bytes Expand(const Symbols& symbols) {
  Bytes out;
  for (Symbol s : symbols) {
    if (!encoder::IsMatch(s)) {
      out.push_back(uint8_t(s.code));
      continue;
    }
    size_t from = out.size() - (s.position + 1u);
    for (int i = 0; i < encoder::MatchLength(s); ++i) out.push_back(out[from + i]);
  }
  return out;
}

Symbols RandomLiterals(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Symbols s;
  for (size_t i = 0; i < n; ++i) s.push_back(Lit(int(rng() % 256)));
  return s;
}

// A distance whose position has the given bit length.
int DistanceInSlot(int slot, uint32_t pick) {
  if (slot == 0) return 1;
  uint32_t low = 1u << (slot - 1);
  uint32_t span = std::min<uint32_t>(low, uint32_t(WindowSize) - low);  // slot 15 ends at the window
  return int(low + pick % span) + 1;
}

struct BlockCase {
  const char* name;
  std::vector<Symbols> (*blocks)();
};

const BlockCase kBlockCases[] = {
    {"OneLiteralSymbolOnly", [] { return std::vector<Symbols>{Symbols(1000, Lit('A'))}; }},
    {"OneSymbolThenOneMatchSymbol",
     [] {
       Symbols s{Lit('x')};
       for (int i = 0; i < 50; ++i) s.push_back(Copy(256, 1));
       return std::vector<Symbols>{s};
     }},
    {"OnePositionSymbolWithExtraBits",
     [] {
       Symbols s = RandomLiterals(20000, 1);
       for (uint32_t i = 0; i < 300; ++i) s.push_back(Copy(3 + i % 50, DistanceInSlot(14, i * 977)));
       return std::vector<Symbols>{s};
     }},
    {"EveryByteOnceSoOneCodeLengthSymbol",
     [] {
       Symbols s;
       for (int b = 0; b < 256; ++b) s.push_back(Lit((b * 37) % 256));
       return std::vector<Symbols>{s};
     }},
    {"EveryLiteralAndLengthSymbol",
     [] {
       Symbols s = RandomLiterals(1000, 2);
       for (int b = 0; b < 256; ++b) s.push_back(Lit(b));
       for (int len = 3; len <= 256; ++len) s.push_back(Copy(len, 1 + len % 700));
       return std::vector<Symbols>{s};
     }},
    {"PositionLengthsOfSevenAndMore",
     [] {
       // Fibonacci counts over the position symbols make their code lengths reach 15.
       Symbols s = RandomLiterals(26624, 3);
       uint32_t a = 1, b = 1;
       for (int slot = 0; slot <= 15; ++slot) {
         for (uint32_t i = 0; i < a; ++i) s.push_back(Copy(3, DistanceInSlot(slot, i * 7919)));
         uint32_t c = a + b;
         a = b;
         b = c;
       }
       std::shuffle(s.begin() + 26624, s.end(), std::mt19937(4));
       return std::vector<Symbols>{s};
     }},
    {"LiteralLengthsHeldToSixteen",
     [] {
       // Fibonacci counts over 22 byte values: plain Huffman codes would be 21 bits deep.
       Symbols s;
       uint32_t a = 1, b = 1;
       for (int v = 0; v < 22; ++v) {
         for (uint32_t i = 0; i < a; ++i) s.push_back(Lit(v * 11));
         uint32_t c = a + b;
         a = b;
         b = c;
       }
       std::shuffle(s.begin(), s.end(), std::mt19937(5));
       return std::vector<Symbols>{s};
     }},
    {"FullBlockOf65536ThenOneSymbol",
     [] {
       return std::vector<Symbols>{RandomLiterals(65536, 6), Symbols{Lit('z')}};
     }},
    {"BlocksOfOneSymbolEach",
     [] {
       return std::vector<Symbols>{Symbols{Lit('a')}, Symbols{Lit('b')}, Symbols{Copy(5, 2)},
                                   Symbols{Lit('c')}};
     }},
    {"ZeroRunsOfEveryLengthUpTo30",
     [] {
       // Used literal/length symbols 1, 2, ..., 31 apart: the head sends zero runs of every
       // length from 1 to 30, each split among the run symbols as they cost least.
       Symbols literals, matches;
       for (int code = 0, gap = 1; code < LiteralSymbols; code += gap++) {
         for (int k = 0; k <= code % 5; ++k) {
           if (code < 256) {
             literals.push_back(Lit(code));
           } else {
             matches.push_back(Copy(code - encoder::MatchCode(0), 1 + k));
           }
         }
       }
       literals.insert(literals.end(), matches.begin(), matches.end());
       return std::vector<Symbols>{literals};
     }},
    {"MatchesAcrossTheWindowEnd",
     [] {
       Symbols s = RandomLiterals(26500, 7);
       s.push_back(Copy(200, 26000));
       s.push_back(Copy(256, 26624));
       s.push_back(Copy(10, 1));
       return std::vector<Symbols>{s, Symbols{Copy(256, 26624), Lit(0)}};
     }},
};

class BlockCaseTest : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockCaseTest, DecoderReadsTheBlocksAsWritten) {
  std::vector<Symbols> blocks = GetParam().blocks();
  encoder::BitWriter out;
  Symbols all;
  for (const Symbols& b : blocks) {
    encoder::WriteBlock(b.data(), b.size(), out);
    all.insert(all.end(), b.begin(), b.end());
  }
  Bytes packed = out.Finish();
  Bytes expected = Expand(all);
  stubdecode::Result r;
  auto exit = harness::RunUntilExit([&] { r = stubdecode::Decode(packed, uint32_t(expected.size())); });
  ASSERT_FALSE(exit.has_value()) << "the decoder refused the stream";
  EXPECT_TRUE(r.bytes == expected);
  EXPECT_EQ(r.compressedLeft, 0);
  EXPECT_EQ(r.streamPosition, packed.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, BlockCaseTest, testing::ValuesIn(kBlockCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BlockWriter, OneLiteralSymbolCostsNoBitsPerSymbol) {
  // The literal code's single-symbol form: the head alone, however many symbols follow.
  encoder::BitWriter small, large;
  Symbols few(10, Lit('A')), many(60000, Lit('A'));
  encoder::WriteBlock(few.data(), few.size(), small);
  encoder::WriteBlock(many.data(), many.size(), large);
  EXPECT_EQ(small.BitCount(), large.BitCount());
  // count 16, code-length code 5+5, literal code 9+9, position code 5+5
  EXPECT_EQ(small.BitCount(), 54u);
}

}  // namespace
