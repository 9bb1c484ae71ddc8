/*
 * Tests how the decoder reads the code lengths of a block head, how it builds its lookup tables,
 * and how single-symbol codes decode. Each test writes a bit stream with fixture::BitWriter,
 * appends a 16-bit marker, and starts decoding on it as an entry's data. BitBuffer holds the next
 * 16 unread bits, so finding the marker there proves that every written bit was consumed and no
 * more. Refused codes end the run, so those calls go through harness::RunUntilExit, and the reason
 * is read from LastCodeRefusal.
 */
#include "decode/code_lengths.h"

#include <gtest/gtest.h>

#include <vector>

#include "decode/symbol_decode.h"
#include "tests/decode/bit_writer.h"
#include "tests/support/harness.h"

namespace {

using fixture::BitWriter;

constexpr uint16_t Marker = 0xA5C3;

// The stream `w` as an entry's data, with the marker after it to show where reading stopped.
void Open(BitWriter w) {
  w.Put(Marker, 16);
  harness::UsePayload(w.bytes(), "ENTRY.ARJ");
  ArchiveStream = OpenPayloadStream("", "rb");
  // The count includes the marker's two bytes, so the marker is loaded into the bit buffer rather
  // than replaced by zero bits.
  CompressedLeft = int32_t(w.bytes().size());
  StartDecoding();
}

// Copies the lengths array so it can be compared as a whole.
std::vector<uint8_t> SmallLengths() {
  return std::vector<uint8_t>(SmallCodeLengths, SmallCodeLengths + SmallCodeSymbols);
}

TEST(ReadSmallLengths, ZeroRunFollowsTheThirdLength) {
  BitWriter w;
  w.Put(3, 5).Put(1, 3).Put(2, 3).Put(2, 3).Put(1, 2);  // n = 3: 1, 2, 2, then one zero
  Open(w);
  ReadSmallLengths(SmallCodeSymbols, SmallCountBits, SmallZeroRunAfter);
  std::vector<uint8_t> expected(SmallCodeSymbols, 0);
  expected[0] = 1;
  expected[1] = expected[2] = 2;
  EXPECT_EQ(SmallLengths(), expected);
  EXPECT_EQ(BitBuffer, Marker);
  // The canonical codes are 0, 10 and 11 for symbols 0, 1 and 2; the entries at 0x00, 0x80 and
  // 0xC0 start each code's range with the code in the top bits.
  EXPECT_EQ(SmallCodeTable[0x00], 0);
  EXPECT_EQ(SmallCodeTable[0x80], 1);
  EXPECT_EQ(SmallCodeTable[0xC0], 2);
}

TEST(ReadSmallLengths, TwoLengthsReadNoZeroRun) {
  BitWriter w;
  // Only two lengths are sent. The zero-run field comes after the third length, so it must not be
  // read; the marker shows that no bits were taken for it.
  w.Put(2, 5).Put(1, 3).Put(1, 3);
  Open(w);
  ReadSmallLengths(SmallCodeSymbols, SmallCountBits, SmallZeroRunAfter);
  EXPECT_EQ(SmallCodeLengths[0], 1);
  EXPECT_EQ(SmallCodeLengths[1], 1);
  EXPECT_EQ(BitBuffer, Marker);
}

struct EscapeCase {
  const char* name;
  uint32_t bits;
  int bitCount;
  uint8_t length;
};

class EscapedLengths : public testing::TestWithParam<EscapeCase> {};

// A single length never makes a complete code, so each read ends in the builder's refusal;
// what it read and consumed is still there to see.
TEST_P(EscapedLengths, ConsumeTheirUnaryBits) {
  const EscapeCase& c = GetParam();
  BitWriter w;
  w.Put(1, 5).Put(c.bits, c.bitCount);
  Open(w);
  // -1 is passed as the zero-run position because position lengths are sent without a run.
  EXPECT_EQ(harness::RunUntilExit([] { ReadSmallLengths(PositionSymbols, SmallCountBits, -1); }), 1u);
  EXPECT_EQ(SmallCodeLengths[0], c.length);
  EXPECT_EQ(BitBuffer, Marker);
}

// A length below 7 takes three bits, so 110 is 6. After 111 each further 1 adds one, up to a
// closing 0: 1110 is 7 and 11110 is 8.
INSTANTIATE_TEST_SUITE_P(Cases, EscapedLengths,
                         testing::Values(EscapeCase{"Six", 0b110, 3, 6}, EscapeCase{"Seven", 0b1110, 4, 7},
                                         EscapeCase{"Eight", 0b11110, 5, 8},
                                         // 16 ones; the 17th bit is consumed unexamined.
                                         EscapeCase{"Twenty", 0x1FFFF, 17, 20}),
                         [](const testing::TestParamInfo<EscapeCase>& test) { return test.param.name; });

// The code-length code of BlockWriter: 13 lengths of 4, then 6 of 5.
std::vector<fixture::Code> WriteLengthCode(BitWriter& w) {
  // Uses the same lengths and order as BlockWriter::Head and returns the canonical codes. Symbol 0
  // is a single zero, 1 a short run and 2 a long run, and a length l is symbol l + 2.
  std::vector<uint8_t> small(SmallCodeSymbols, 4);
  for (int s = 13; s < SmallCodeSymbols; ++s) small[size_t(s)] = 5;
  w.Put(SmallCodeSymbols, SmallCountBits);
  for (int i = 0; i < SmallCodeSymbols; ++i) {
    fixture::PutSmallLength(w, small[size_t(i)]);
    if (i == SmallZeroRunAfter - 1) w.Put(0, SmallZeroRunBits);
  }
  return fixture::CanonicalCodes(small);
}

struct RunCase {
  const char* name;
  int symbol;
  uint32_t extra;
  int extraBits;
  int zeros;  // the run's length; 256 lengths of 8 follow it
};

class ZeroRuns : public testing::TestWithParam<RunCase> {};

TEST_P(ZeroRuns, SetThatManyLiteralLengthsToZero) {
  const RunCase& c = GetParam();
  BitWriter w;
  auto codes = WriteLengthCode(w);
  int n = c.zeros + 256;
  // The count is written in nine bits and covers the run plus 256 lengths.
  w.Put(uint32_t(n), 9);
  // Symbol 1 gives 3 plus four extra bits (3 to 18); symbol 2 gives 20 plus nine extra bits. So
  // 234 + 20 = 254 zeros, and with the 256 eights that fills 510 lengths.
  w.Put(codes[size_t(c.symbol)].bits, codes[size_t(c.symbol)].length).Put(c.extra, c.extraBits);
  // Symbol 10 is a length of 8, and 256 codes of 8 bits make a complete code.
  for (int i = 0; i < 256; ++i) w.Put(codes[10].bits, codes[10].length);
  Open(w);
  auto exit = harness::RunUntilExit([] {
    ReadSmallLengths(SmallCodeSymbols, SmallCountBits, SmallZeroRunAfter);
    ReadLiteralLengths();
  });
  ASSERT_FALSE(exit);
  for (int i = 0; i < LiteralSymbols; ++i)
    EXPECT_EQ(LiteralLengths[i], i < c.zeros ? 0 : i < c.zeros + 256 ? 8 : 0) << i;
  // The first symbol of length 8 gets code 00000000, so table entry 0 holds the symbol right after
  // the run.
  EXPECT_EQ(LiteralTable[0], c.zeros);
  EXPECT_EQ(BitBuffer, Marker);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZeroRuns,
                         testing::Values(RunCase{"Single", 0, 0, 0, 1}, RunCase{"ShortRunOf3", 1, 0, 4, 3},
                                         RunCase{"ShortRunOf18", 1, 15, 4, 18},
                                         RunCase{"LongRunOf20", 2, 0, 9, 20},
                                         RunCase{"LongRunUpToTheEnd", 2, 234, 9, 254}),
                         [](const testing::TestParamInfo<RunCase>& test) { return test.param.name; });

TEST(ReadLiteralLengths, RunPastTheArrayIsRefused) {
  // After 2 lengths of 1, a run of 509 zeros would reach index 511.
  BitWriter w;
  auto codes = WriteLengthCode(w);
  // Count 3, then two lengths of 1 (symbol 3) and a long run whose extra 489 gives 489 + 20 = 509
  // zeros.
  w.Put(3, 9).Put(codes[3].bits, codes[3].length).Put(codes[3].bits, codes[3].length);
  w.Put(codes[2].bits, codes[2].length).Put(489, 9);
  Open(w);
  harness::Boxes().clear();
  EXPECT_EQ(harness::RunUntilExit([] {
              ReadSmallLengths(SmallCodeSymbols, SmallCountBits, SmallZeroRunAfter);
              ReadLiteralLengths();
            }),
            1u);
  ASSERT_EQ(harness::Boxes().size(), 1u);
  // The refusal shows a box with empty text; the reason is found only in LastCodeRefusal.
  EXPECT_EQ(harness::Boxes()[0].text, "");
  EXPECT_EQ(LastCodeRefusal, CodeRefusal::RunPastLengths);
}

struct HeadCase {
  const char* name;
  int which;  // 0: code-length code, 1: literal/length code, 2: position code
  uint32_t count;
  uint32_t value;   // the single symbol when count is 0
  CodeRefusal why;  // None: accepted
};

class CountsAndSingleSymbols : public testing::TestWithParam<HeadCase> {};

TEST_P(CountsAndSingleSymbols, OutsideTheCodeAreRefused) {
  const HeadCase& c = GetParam();
  int bits = c.which == 1 ? LiteralCountBits : SmallCountBits;
  BitWriter w;
  // A count of 0 is followed by one symbol of the same width, which gives a code with no bits.
  w.Put(c.count, bits).Put(c.value, bits);
  Open(w);
  auto exit = harness::RunUntilExit([&] {
    if (c.which == 0) ReadSmallLengths(SmallCodeSymbols, SmallCountBits, SmallZeroRunAfter);
    if (c.which == 1) ReadLiteralLengths();
    if (c.which == 2) ReadSmallLengths(PositionSymbols, SmallCountBits, -1);
  });
  if (c.why != CodeRefusal::None) {
    EXPECT_EQ(exit, 1u);
    EXPECT_EQ(LastCodeRefusal, c.why);
  } else {
    EXPECT_FALSE(exit);
    // A single-symbol code fills its whole table, so any entry holds the value.
    EXPECT_EQ(c.which == 1 ? LiteralTable[1234] : SmallCodeTable[123], c.value);
  }
}

// Counts over 19, 17 and 510 are refused. A single symbol must stay below the same bound, so 18,
// 16 and 509 are the highest accepted.
INSTANTIATE_TEST_SUITE_P(Cases, CountsAndSingleSymbols,
                         testing::Values(HeadCase{"LengthCodeCount20", 0, 20, 0, CodeRefusal::CountPastCode},
                                         HeadCase{"PositionCount18", 2, 18, 0, CodeRefusal::CountPastCode},
                                         HeadCase{"LiteralCount511", 1, 511, 0, CodeRefusal::CountPastCode},
                                         HeadCase{"LengthCodeValue18", 0, 0, 18, CodeRefusal::None},
                                         HeadCase{"LengthCodeValue19", 0, 0, 19, CodeRefusal::SymbolPastCode},
                                         HeadCase{"PositionValue16", 2, 0, 16, CodeRefusal::None},
                                         HeadCase{"PositionValue17", 2, 0, 17, CodeRefusal::SymbolPastCode},
                                         HeadCase{"LiteralValue509", 1, 0, 509, CodeRefusal::None},
                                         HeadCase{"LiteralValue510", 1, 0, 510, CodeRefusal::SymbolPastCode}),
                         [](const testing::TestParamInfo<HeadCase>& test) { return test.param.name; });

// A head whose three codes are single symbols: the literal code yields `literal`, the
// position code `position`; no symbol consumes a code bit.
void SingleSymbolHead(BitWriter& w, uint16_t count, uint32_t literal, uint32_t position) {
  // The block count takes 16 bits. Then each code is count 0 and its one symbol: five and five
  // bits for the code-length code, nine and nine for literals, five and five for positions.
  w.Put(count, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(literal, 9).Put(0, 5).Put(position, 5);
}

TEST(DecodePosition, SingleSymbolCodesConsumeOnlyExtraBits) {
  struct Case {
    uint32_t j;
    uint32_t extra;
    int extraBits;
    uint16_t position;
  };
  // j of 0 and 1 is the position itself. From 2 on, j - 1 extra bits are added to 2^(j-1): 16 +
  // 0b1011 = 27, and 32768 + 0x7FFF = 65535.
  for (Case c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 1}, Case{5, 0b0000, 4, 16}, Case{5, 0b1011, 4, 27},
                 Case{16, 0x7FFF, 15, 65535}}) {
    BitWriter w;
    SingleSymbolHead(w, 2, 300, c.j);
    w.Put(c.extra, c.extraBits);
    Open(w);
    EXPECT_EQ(DecodeLiteral(), 300);
    EXPECT_EQ(DecodePosition(), c.position) << c.j;
    EXPECT_EQ(BitBuffer, Marker) << c.j;
  }
}

TEST(DecodeLiteral, CountZeroMeans65536Symbols) {
  BitWriter w;
  // A block count of 0 decodes 65536 symbols before the next head is read.
  SingleSymbolHead(w, 0, 65, 0);
  SingleSymbolHead(w, 1, 66, 0);
  SingleSymbolHead(w, 1, 67, 0);
  Open(w);
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(DecodeLiteral(), 65) << i;
  EXPECT_EQ(DecodeLiteral(), 66);
  EXPECT_EQ(DecodeLiteral(), 67);  // a block of one: the next call reads a head
  EXPECT_EQ(BitBuffer, Marker);
}

}  // namespace
