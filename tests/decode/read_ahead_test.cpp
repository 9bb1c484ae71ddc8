// The bit input reads whole words ahead where it can and gives back what it read too early.
// These tests hold it to the byte-at-a-time rule: after p bits have been consumed, the first
// ceil((p + 16) / 8) bytes of the entry have been asked for, no more than CompressedLeft
// allowed, and no byte past the payload's end came from the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "decode/bit_input.h"
#include "decode/symbol_decode.h"
#include "decode/window_decoder.h"
#include "pack/encoder/encode.h"
#include "tests/decode/decode_run.h"
#include "tests/support/harness.h"

namespace {

std::vector<uint8_t> PseudoRandom(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 24);
  }
  return out;
}

struct StreamCase {
  const char* name;
  size_t payloadSize;  // bytes in the payload, all of them the entry's or after it
  int32_t left;        // CompressedLeft at the start
};

class ReadAhead : public testing::TestWithParam<StreamCase> {};

// The stream as the decoder must see it: the entry's bytes while CompressedLeft lasts (0xFF
// where the payload has ended), zero bits after them.
uint32_t StreamBits16(const std::vector<uint8_t>& payload, int32_t left, uint64_t p) {
  uint32_t value = 0;
  for (uint64_t bit = p; bit < p + 16; ++bit) {
    uint64_t i = bit / 8;
    uint32_t byte = int64_t(i) < left ? (i < payload.size() ? payload[i] : 0xFF) : 0;
    value = value << 1 | (byte >> (7 - bit % 8) & 1);
  }
  return value;
}

TEST_P(ReadAhead, EverySkipLeavesExactlyTheBytesItsBitsNeed) {
  const StreamCase& c = GetParam();
  const std::vector<uint8_t> payload = PseudoRandom(c.payloadSize, 7);
  harness::UsePayload(payload, "ENTRY.ARJ");
  ArchiveStream = OpenPayloadStream("", "rb");
  CompressedLeft = c.left;
  StartBitInput();

  uint32_t steps = 12345;
  uint64_t p = 0;
  while (p < 8 * uint64_t(std::max<int32_t>(c.left, 0)) + 64) {
    uint64_t asked = (p + 16 + 7) / 8;
    uint64_t taken = std::min<uint64_t>(asked, uint64_t(std::max<int32_t>(c.left, 0)));
    ASSERT_EQ(BitBuffer, StreamBits16(payload, c.left, p)) << "after " << p << " bits";
    ASSERT_EQ(CompressedLeft, c.left - int32_t(taken)) << "after " << p << " bits";
    ASSERT_EQ(ArchiveStream->position, std::min<uint64_t>(taken, payload.size())) << "after " << p << " bits";
    steps = steps * 1103515245u + 12345u;
    int32_t n = int32_t(steps >> 16) % 18;  // 0 to 17, as the decoder asks
    SkipBits(n);
    p += uint64_t(n);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAhead,
                         testing::Values(StreamCase{"WholePayload", 96, 96},
                                         StreamCase{"EntryEndsBeforeThePayload", 96, 41},
                                         StreamCase{"PayloadEndsBeforeTheEntry", 37, 80},
                                         StreamCase{"ShorterThanAWord", 96, 5}),
                         [](const testing::TestParamInfo<StreamCase>& test) { return test.param.name; });

// Text and binary-like stretches, enough for several blocks, long matches and word loads.
std::vector<uint8_t> Sample() {
  std::vector<uint8_t> out;
  const char* text = "SETUP.EXE starts when every file of the product is in place. ";
  uint32_t s = 99;
  while (out.size() < 180000) {
    s = s * 1103515245u + 12345u;
    switch ((s >> 16) % 4) {
      case 0: out.insert(out.end(), text, text + 61); break;
      case 1: out.insert(out.end(), 1 + (s >> 20) % 300, 0); break;
      case 2: {
        std::vector<uint8_t> noise = PseudoRandom(1 + (s >> 22) % 200, s);
        out.insert(out.end(), noise.begin(), noise.end());
        break;
      }
      default:
        if (out.size() > 30000) {
          size_t from = out.size() - 1 - (s >> 8) % 26000;
          for (int i = 0; i < 100; ++i) out.push_back(out[from + size_t(i)]);
        }
    }
  }
  return out;
}

// DecodeEntry reads ahead across thousands of symbols and gives back once, at the end; one
// symbol at a time through DecodeLiteral and DecodePosition the reader stores after every
// symbol. Stopped after the same output, both must leave the stream at the same byte.
TEST(ReadAhead, DecodeEntryStopsWhereSymbolBySymbolDecodingStops) {
  const std::vector<uint8_t> original = Sample();
  const std::vector<uint8_t> packed = EncodeEntry(original.data(), original.size(), 1);
  std::vector<uint8_t> payload = packed;
  payload.push_back(0x60);  // the next header's id, which must stay unread
  payload.push_back(0xEA);

  for (uint32_t wanted : {0u, 1u, 3000u, 26624u, 26625u, 77777u, 150001u, uint32_t(original.size())}) {
    auto run = fixture::RunDecode(
        {.payload = payload, .compressedLeft = int32_t(packed.size()), .originalSize = int32_t(wanted)});
    ASSERT_FALSE(run.exitCode);
    ASSERT_GE(run.output.size(), wanted);
    ASSERT_TRUE(std::equal(run.output.begin(), run.output.end(), original.begin())) << wanted;

    harness::UsePayload(payload, "ENTRY.ARJ");
    ArchiveStream = OpenPayloadStream("", "rb");
    CompressedLeft = int32_t(packed.size());
    StartDecoding();
    uint32_t produced = 0;
    while (produced < wanted) {
      uint32_t sym = DecodeLiteral();
      if (sym < 256) {
        ++produced;
      } else {
        produced += sym - 253;
        DecodePosition();
      }
    }
    EXPECT_EQ(produced, run.output.size()) << wanted;
    EXPECT_EQ(run.compressedLeft, CompressedLeft) << wanted;
    EXPECT_EQ(run.streamPosition, ArchiveStream->position) << wanted;
    if (wanted == original.size()) {
      EXPECT_EQ(run.compressedLeft, 0);
      EXPECT_EQ(run.streamPosition, packed.size());
    }
  }
}

}  // namespace
