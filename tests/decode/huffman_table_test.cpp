#include "decode/huffman_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/harness.h"

namespace {

std::vector<uint16_t> Build(int32_t symbolCount, std::vector<uint8_t> lengths, int32_t tableBits) {
  lengths.resize(size_t(symbolCount));
  std::vector<uint16_t> table(size_t(1) << tableBits, 0xBEEF);
  BuildDecodeTable(symbolCount, lengths.data(), tableBits, table.data(), int32_t(table.size()));
  return table;
}

// Walks the tree below a table entry with the given 16 bits, as the decoders do.
uint16_t Decode(const std::vector<uint16_t>& table, int32_t symbolCount, int32_t tableBits, uint16_t bits) {
  uint32_t j = table[bits >> (16 - tableBits)];
  for (uint32_t bit = 1u << (15 - tableBits); j >= uint32_t(symbolCount); bit >>= 1)
    j = (bits & bit) ? RightChild[j] : LeftChild[j];
  return uint16_t(j);
}

TEST(BuildDecodeTable, ShortCodesFillTheTableAndLongOnesHangBelowNode17) {
  auto table = Build(17, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9}, 8);
  struct Range {
    int first, last, symbol;
  };
  for (Range r : {Range{0, 127, 0}, Range{128, 191, 1}, Range{192, 223, 2}, Range{224, 239, 3},
                  Range{240, 247, 4}, Range{248, 251, 5}, Range{252, 253, 6}, Range{254, 254, 7}})
    for (int i = r.first; i <= r.last; ++i) EXPECT_EQ(table[size_t(i)], r.symbol) << "entry " << i;
  EXPECT_EQ(table[255], 17);
  EXPECT_EQ(LeftChild[17], 8);
  EXPECT_EQ(RightChild[17], 9);
}

TEST(BuildDecodeTable, EqualLengthsTakeEqualShares) {
  auto table = Build(19, {2, 2, 2, 2}, 8);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[size_t(i)], i / 64);
}

TEST(BuildDecodeTable, LongCodesOfTheLiteralTableDecodeThroughTrees) {
  // Symbol 0 takes half the code space, 1 a quarter, and so on down to two codes of 16 bits.
  std::vector<uint8_t> lengths(510, 0);
  for (int s = 0; s < 16; ++s) lengths[size_t(s)] = uint8_t(s + 1);
  lengths[16] = 16;
  auto table = Build(510, lengths, 12);
  EXPECT_EQ(Decode(table, 510, 12, 0x0000), 0);
  EXPECT_EQ(Decode(table, 510, 12, 0xFFE0), 11);  // 11 ones and a 0: still in the table
  EXPECT_EQ(Decode(table, 510, 12, 0xFFF0), 12);  // 12 ones and a 0: one step below
  EXPECT_EQ(Decode(table, 510, 12, 0xFFF8), 13);
  EXPECT_EQ(Decode(table, 510, 12, 0xFFFE), 15);
  EXPECT_EQ(Decode(table, 510, 12, 0xFFFF), 16);
  EXPECT_GE(table[0xFFF], 510);
}

struct RefusedCase {
  const char* name;
  int32_t symbolCount;
  std::vector<uint8_t> lengths;
  int32_t tableBits;
  CodeRefusal why;
};

class RefusedCodes : public testing::TestWithParam<RefusedCase> {};

// Every length set that is not one complete prefix code ends the run with an empty box.
TEST_P(RefusedCodes, EndTheRunWithAnEmptyMessage) {
  const RefusedCase& c = GetParam();
  harness::Install();
  harness::Boxes().clear();
  auto code = harness::RunUntilExit([&] { Build(c.symbolCount, c.lengths, c.tableBits); });
  EXPECT_EQ(code, 1u);
  ASSERT_EQ(harness::Boxes().size(), 1u);
  EXPECT_EQ(harness::Boxes()[0].text, "");
  EXPECT_EQ(harness::Boxes()[0].type & MB_ICONERROR, UINT(MB_ICONERROR));
  EXPECT_EQ(LastCodeRefusal, c.why);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCodes,
    testing::Values(RefusedCase{"Incomplete", 19, {1, 2}, 8, CodeRefusal::IncompleteCode},
                    RefusedCase{"SingleLongCode", 17, {0, 0, 0, 16}, 8, CodeRefusal::IncompleteCode},
                    RefusedCase{
                        "OverfilledByAMultipleOfTheSpace", 19, {1, 1, 1, 1}, 8, CodeRefusal::TableOverrun},
                    RefusedCase{"Empty", 19, {}, 8, CodeRefusal::NoLengths},
                    RefusedCase{"EmptyLiteralCode", 510, {}, 12, CodeRefusal::NoLengths},
                    RefusedCase{"LengthAbove16", 19, {1, 2, 17, 17}, 8, CodeRefusal::LengthAbove16},
                    RefusedCase{"Length20", 17, {1, 1, 20}, 8, CodeRefusal::LengthAbove16}),
    [](const testing::TestParamInfo<RefusedCase>& test) { return test.param.name; });

TEST(BuildDecodeTable, EmptySetDoesNotLeaveAnEarlierCodesNodes) {
  // A code with tree nodes, then an empty set for the same table: without the refusal the
  // table would keep naming node 17, whose children a later build may have reused.
  std::vector<uint8_t> first = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
  first.resize(19);
  std::vector<uint16_t> table(256);
  BuildDecodeTable(19, first.data(), 8, table.data(), 256);
  std::vector<uint8_t> empty(19, 0);
  harness::Install();
  EXPECT_EQ(harness::RunUntilExit([&] { BuildDecodeTable(19, empty.data(), 8, table.data(), 256); }), 1u);
}

}  // namespace
