#include "decode/window_decoder.h"

#include <gtest/gtest.h>

#include "decode/huffman_table.h"
#include "tests/decode/bit_writer.h"
#include "tests/decode/decode_run.h"
#include "tests/support/archive_builder.h"
#include "win32/host.h"

namespace {

using fixture::DecodeInput;
using fixture::RunDecode;

TEST(DecodeEntry, WorkedExampleDecodesAndStopsAtTheEntrysEnd) {
  // Followed by bytes of the next header, which must stay unread.
  std::vector<uint8_t> payload = fixture::WorkedExample();
  payload.push_back(0x60);
  payload.push_back(0xEA);
  auto run = RunDecode({.payload = payload, .compressedLeft = 11, .originalSize = 8});
  EXPECT_FALSE(run.exitCode);
  EXPECT_EQ(run.output, (std::vector<uint8_t>{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42}));
  EXPECT_EQ(run.compressedLeft, 0);
  EXPECT_EQ(run.streamPosition, 11u);
  EXPECT_EQ(ProducedCount, 8);
}

}  // namespace

namespace {

using fixture::BitWriter;
using fixture::BlockWriter;

// The expected output of literals and matches, by the rule that a match copies forward
// from position + 1 bytes back, one byte at a time.
struct Expected {
  std::vector<uint8_t> bytes;
  void Literal(uint8_t b) { bytes.push_back(b); }
  void Match(int length, uint32_t position) {
    for (int i = 0; i < length; ++i) {
      size_t from = bytes.size() - position - 1;
      bytes.push_back(from < bytes.size() ? bytes[from] : 0);
    }
  }
};

// One block of the flat codes holding `literals` pattern bytes, then the given matches.
struct Stream {
  BitWriter w;
  BlockWriter block{w};
  Expected expected;
  explicit Stream(uint16_t count) {
    block.Head(count, fixture::FlatLiteralLengths(), fixture::FlatPositionLengths());
  }
  void Literals(int n) {
    for (int i = 0; i < n; ++i) {
      uint8_t b = uint8_t(expected.bytes.size() * 7 % 251);
      block.Literal(b);
      expected.Literal(b);
    }
  }
  void Match(int length, uint32_t position) {
    block.Match(length, position);
    expected.Match(length, position);
  }
  DecodeInput Input(int32_t originalSize, bool pieces = false) const {
    return {.payload = w.bytes(),
            .compressedLeft = int32_t(w.bytes().size()),
            .originalSize = originalSize,
            .recordPieces = pieces};
  }
};

TEST(DecodeEntry, MatchCloserThanItsLengthRepeatsItsOutput) {
  Stream s(2);
  s.block.Literal(97);
  s.block.Match(10, 0);
  auto run = RunDecode(s.Input(11));
  EXPECT_EQ(run.output, std::vector<uint8_t>(11, 97));
}

struct WindowCase {
  const char* name;
  int literals;     // pattern bytes first
  int matchLength;  // then one match (none when 0)
  uint32_t position;
  std::vector<size_t> pieces;
};

class WindowEdges : public testing::TestWithParam<WindowCase> {};

// Whole windows are written as they fill, a match crossing the end is written in two parts,
// and one shorter piece ends the entry.
TEST_P(WindowEdges, WriteWholeWindowsAndOneShorterPiece) {
  const WindowCase& c = GetParam();
  Stream s(uint16_t(c.literals + 1));
  s.Literals(c.literals);
  if (c.matchLength) s.Match(c.matchLength, c.position);
  auto run = RunDecode(s.Input(int32_t(s.expected.bytes.size()), true));
  ASSERT_FALSE(run.exitCode);
  EXPECT_EQ(run.pieces, c.pieces);
  EXPECT_TRUE(run.output == s.expected.bytes);
  EXPECT_EQ(run.compressedLeft, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowEdges,
    testing::Values(WindowCase{"OneWindowOfLiterals", 26624, 0, 0, {26624}},
                    WindowCase{"OneMoreLiteral", 26625, 0, 0, {26624, 1}},
                    // From 26618: six bytes up to the window's end, then two from its start.
                    WindowCase{"CopyFromBeforeTheWrap", 26629, 8, 10, {26624, 13}},
                    // 124 bytes fill the window, which is written; 76 go to its start.
                    WindowCase{"CopyAcrossTheWindowsEnd", 26500, 200, 99, {26624, 76}},
                    WindowCase{"FastCopyJustBelowTheLimit", 26366, 256, 1000, {26622}},
                    WindowCase{"LongestDistance", 30000, 50, 26623, {26624, 3426}}),
    [](const testing::TestParamInfo<WindowCase>& test) { return test.param.name; });

TEST(DecodeEntry, FinalMatchIsCopiedWholePastOriginalSize) {
  Stream s(3);
  s.Literals(2);
  s.Match(12, 1);
  auto run = RunDecode(s.Input(4));
  EXPECT_EQ(run.output, s.expected.bytes);
  EXPECT_EQ(run.output.size(), 14u);
  EXPECT_EQ(ProducedCount, 14);
}

TEST(DecodeEntry, CodesLongerThanTheTablesDecodeThroughTrees) {
  // Literal lengths 1 to 16 (and a second 16) for the bytes 0 to 16 and none for matches but
  // symbol 300; position lengths 1 to 9 (and a second 9) for j from 0 to 9.
  std::vector<uint8_t> literals(LiteralSymbols, 0), positions(PositionSymbols, 0);
  for (int s = 0; s < 16; ++s) literals[size_t(s)] = uint8_t(s + 1);
  literals[300] = 16;
  for (int j = 0; j < 9; ++j) positions[size_t(j)] = uint8_t(j + 1);
  positions[9] = 9;
  BitWriter w;
  BlockWriter block(w);
  block.Head(20, literals, positions);
  Expected expected;
  for (int b = 0; b < 16; ++b) {
    block.Literal(uint32_t(b));
    expected.Literal(uint8_t(b));
  }
  block.Match(47, 15);   // j = 4
  block.Match(47, 200);  // j = 8, reaching before the first byte: zeros
  block.Match(47, 300);  // j = 9
  expected.Match(47, 15);
  expected.Match(47, 200);
  expected.Match(47, 300);
  auto run =
      RunDecode({.payload = w.bytes(), .compressedLeft = int32_t(w.bytes().size()), .originalSize = 157});
  ASSERT_FALSE(run.exitCode);
  EXPECT_EQ(run.output, expected.bytes);
}

TEST(DecodeEntry, NothingToProduceTakesOnlyTheFirstTwoBytes) {
  for (int32_t originalSize : {0, -1, INT32_MIN}) {
    auto run =
        RunDecode({.payload = fixture::WorkedExample(), .compressedLeft = 11, .originalSize = originalSize});
    EXPECT_FALSE(run.exitCode);
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(run.compressedLeft, 9);
    EXPECT_EQ(run.streamPosition, 2u);
  }
}

TEST(DecodeEntry, EntryWithoutDataDecodesZeroBitsToOriginalSize) {
  // All-zero bits: a block of 65536 symbols whose codes are the single symbols 0.
  auto run = RunDecode({.payload = {}, .compressedLeft = 0, .originalSize = 70000});
  EXPECT_FALSE(run.exitCode);
  EXPECT_EQ(run.output, std::vector<uint8_t>(70000, 0));
}

TEST(DecodeEntry, StreamStopsAtTheEntryEvenWhenTheSizeIsNegative) {
  // A compressed size of 2 GiB or more counts as nothing to read; the header after the
  // entry stays where it is.
  auto run = RunDecode({.payload = fixture::WorkedExample(), .compressedLeft = -11, .originalSize = 8});
  EXPECT_FALSE(run.exitCode);
  EXPECT_EQ(run.output, std::vector<uint8_t>(8, 0));
  EXPECT_EQ(run.streamPosition, 0u);
  EXPECT_EQ(run.compressedLeft, -11);
}

TEST(DecodeEntry, PositionPastTheWindowIsRefused) {
  for (uint32_t position : {26624u, 32767u, 65535u}) {
    Stream s(3);
    s.Literals(1);
    s.block.Match(3, position);
    harness::Boxes().clear();
    auto run = RunDecode(s.Input(100));
    EXPECT_EQ(run.exitCode, 1u) << position;
    ASSERT_EQ(harness::Boxes().size(), 1u);
    EXPECT_EQ(harness::Boxes()[0].text, "");
    EXPECT_EQ(LastCodeRefusal, CodeRefusal::PositionPastWindow);
  }
}

bool FailWindow(SIZE_T bytes) {
  return bytes == WindowSize;
}

TEST(DecodeEntry, WindowThatCannotBeAllocatedEndsTheRun) {
  host::SetAllocFailureHook(FailWindow);
  harness::Boxes().clear();
  auto run = RunDecode({.payload = fixture::WorkedExample(), .compressedLeft = 11, .originalSize = 8});
  host::SetAllocFailureHook(nullptr);
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_TRUE(run.output.empty());
  ASSERT_EQ(harness::Boxes().size(), 1u);
  EXPECT_EQ(harness::Boxes()[0].text, "Not enough memory.");
  EXPECT_EQ(LastCodeRefusal, CodeRefusal::NoWindow);
}

TEST(DecodeEntry, TruncatedPayloadDecodesWithoutErrorFromTheBitInput) {
  // The payload ends after 10 of the 11 bytes: 0xFF bytes stand in for the rest, which here
  // changes the position code and the symbols; the stream and the count still move as if all were there.
  std::vector<uint8_t> payload(fixture::WorkedExample().begin(), fixture::WorkedExample().begin() + 10);
  auto run = RunDecode({.payload = payload, .compressedLeft = 11, .originalSize = 8});
  EXPECT_FALSE(run.exitCode);
  EXPECT_EQ(run.output.size(), 8u);
  EXPECT_EQ(run.compressedLeft, 0);
  EXPECT_EQ(run.streamPosition, 10u);
}

}  // namespace

namespace {

TEST(DecodeEntry, NextEntryStartsWhereTheUnfinishedBlockWasLeft) {
  // The first entry's block promises 50 symbols but the entry ends after 5 bytes; the second
  // entry, read from where the first one's bit input stopped, must start with its own head.
  fixture::BitWriter w;
  fixture::BlockWriter block(w);
  block.Head(50, fixture::FlatLiteralLengths(), fixture::FlatPositionLengths());
  for (uint8_t b : {'h', 'e', 'l', 'l', 'o'}) block.Literal(b);
  std::vector<uint8_t> payload = w.bytes();
  uint32_t second = uint32_t(payload.size());
  payload.insert(payload.end(), fixture::WorkedExample().begin(), fixture::WorkedExample().end());

  auto first = RunDecode({.payload = payload, .compressedLeft = int32_t(second), .originalSize = 5});
  ASSERT_FALSE(first.exitCode);
  EXPECT_EQ(first.output, fixture::ToBytes("hello"));
  EXPECT_EQ(first.streamPosition, second);

  auto next = RunDecode({.payload = payload, .compressedLeft = 11, .originalSize = 8, .start = second});
  ASSERT_FALSE(next.exitCode);
  EXPECT_EQ(next.output, fixture::ToBytes("ABABABAB"));
}

}  // namespace
