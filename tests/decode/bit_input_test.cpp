#include "decode/bit_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/harness.h"

namespace {

// The payload stream at the entry's first byte, with `left` compressed bytes allowed.
void Open(const std::vector<uint8_t>& payload, int32_t left) {
  harness::UsePayload(payload, "ENTRY.ARJ");
  ArchiveStream = OpenPayloadStream("", "rb");
  CompressedLeft = left;
  StartBitInput();
}

TEST(BitInput, TakesBitsMostSignificantFirst) {
  Open({0xA5, 0x3C}, 2);
  EXPECT_EQ(BitBuffer, 0xA53C);
  EXPECT_EQ(TakeBits(3), 5);
  EXPECT_EQ(TakeBits(5), 5);
  EXPECT_EQ(TakeBits(8), 0x3C);
  EXPECT_EQ(BitBuffer, 0);
}

TEST(BitInput, TakeSixteenReturnsTheBufferAndRefillsIt) {
  Open({0x12, 0x34, 0x56, 0x78}, 4);
  EXPECT_EQ(TakeBits(16), 0x1234);
  EXPECT_EQ(BitBuffer, 0x5678);
  EXPECT_EQ(TakeBits(0), 0);
  EXPECT_EQ(BitBuffer, 0x5678);
}

TEST(BitInput, SkipSeventeenTakesBitsOfThreeBytes) {
  Open({0x00, 0x00, 0xFF, 0xFF}, 4);
  SkipBits(17);
  EXPECT_EQ(BitBuffer, 0xFFFE);
  EXPECT_EQ(CompressedLeft, 0);
}

struct LimitCase {
  const char* name;
  std::vector<uint8_t> payload;
  int32_t left;
  uint16_t buffer;         // after StartBitInput
  int32_t leftAfter;       // CompressedLeft after StartBitInput
  uint32_t positionAfter;  // stream position after StartBitInput
  int32_t leftEnd;         // CompressedLeft once every byte has been asked for
};

class BitInputLimits : public testing::TestWithParam<LimitCase> {};

// CompressedLeft bounds what is taken; past it come zero bits, past the payload's end 0xFF
// bytes; a negative size (2 GiB or more) gives nothing at all.
TEST_P(BitInputLimits, StartLoadsOnlyWhatTheEntryHolds) {
  const LimitCase& c = GetParam();
  Open(c.payload, c.left);
  EXPECT_EQ(BitBuffer, c.buffer);
  EXPECT_EQ(CompressedLeft, c.leftAfter);
  EXPECT_EQ(ArchiveStream->position, c.positionAfter);
  // Nothing more comes from the stream, and only zero bits.
  for (int i = 0; i < 10; ++i) SkipBits(16);
  EXPECT_EQ(ArchiveStream->position, c.positionAfter);
  EXPECT_EQ(CompressedLeft, c.leftEnd);
  EXPECT_EQ(BitBuffer, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitInputLimits,
    testing::Values(LimitCase{"OneByte", {0x9C, 0x77, 0x77}, 1, 0x9C00, 0, 1, 0},
                    LimitCase{"NoByte", {0x9C, 0x77}, 0, 0x0000, 0, 0, 0},
                    LimitCase{"TruncatedPayload", {0x12}, 3, 0x12FF, 1, 1, 0},
                    LimitCase{"NegativeSize", {0x9C, 0x77}, -5, 0x0000, -5, 0, -5},
                    LimitCase{"MinimumSize", {0x9C, 0x77}, INT32_MIN, 0x0000, INT32_MIN, 0, INT32_MIN}),
    [](const testing::TestParamInfo<LimitCase>& test) { return test.param.name; });

TEST(BitInput, TakesEachByteOnlyWhenItsFirstBitIsNeeded) {
  Open({0x11, 0x22, 0x33, 0x44}, 4);
  EXPECT_EQ(ArchiveStream->position, 2u);
  SkipBits(1);  // the first bit of the third byte enters the buffer
  EXPECT_EQ(ArchiveStream->position, 3u);
  EXPECT_EQ(CompressedLeft, 1);
  SkipBits(7);  // the rest of the third byte: nothing new is taken
  EXPECT_EQ(ArchiveStream->position, 3u);
  EXPECT_EQ(BitBuffer, 0x2233);
  SkipBits(1);
  EXPECT_EQ(ArchiveStream->position, 4u);
  EXPECT_EQ(CompressedLeft, 0);
  SkipBits(16);
  EXPECT_EQ(ArchiveStream->position, 4u);
}

}  // namespace
