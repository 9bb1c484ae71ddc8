// Every stream the encoder writes must come back byte for byte through the stub's own
// decoder, which must then have used exactly the compressed bytes and no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "pack/encoder/encode.h"
#include "tests/support/archive_builder.h"
#include "tests/support/generated_bytes.h"
#include "tests/support/harness.h"
#include "tests/support/stub_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Words drawn with a skewed choice: compressible the way prose is.
Bytes Text(size_t n, uint32_t seed) {
  static const char* words[] = {"the ",     "archive ", "installer ", "window ", "of ", "and ",
                                "Windows ", "file ",    "setup ",     "a ",      "to ", "extract\r\n",
                                "licence ", "GNU ",     "General ",   "Public ", "is ", "in "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    uint32_t r = rng() % 1000;
    const char* w = words[(r * r / 1000) * 18 / 1000];
    b.insert(b.end(), w, w + strlen(w));
  }
  b.resize(n);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Case {
  const char* name;
  Bytes (*make)();
};

const Case kCases[] = {
    {"Empty", [] { return Bytes{}; }},
    {"OneByte", [] { return Bytes{0x41}; }},
    {"TwoBytes",
     [] {
       return Bytes{0, 0};
     }},
    {"ThreeEqualBytes",
     [] {
       return Bytes{7, 7, 7};
     }},
    {"OneWindow", [] { return Text(26624, 1); }},
    {"OneWindowAndOneByte", [] { return Text(26625, 2); }},
    {"RunOfOneMegabyte", [] { return Bytes(1 << 20, 0x5A); }},
    {"Incompressible", [] { return harness::RandomBytes(200000, 3); }},
    {"AllByteValues",
     [] {
       Bytes b(256);
       for (int i = 0; i < 256; ++i) b[i] = uint8_t(i);
       return b;
     }},
    {"AllByteValuesRepeated",
     [] {
       Bytes b(256 * 300);
       for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + i / 256);
       return b;
     }},
    {"ManyShortSymbols", [] { return Text(700000, 4); }},
    {"RepeatExactlyOneWindowBack",
     [] {
       Bytes r = harness::RandomBytes(26624, 5);
       return Concat({r, r, Bytes(r.begin(), r.begin() + 1000)});
     }},
    {"RepeatJustPastTheWindow",
     [] {
       Bytes r = harness::RandomBytes(26625, 6);
       return Concat({r, Bytes(r.begin(), r.begin() + 600)});
     }},
    {"MixedLikeAProgram",
     [] {
       return Concat({Text(30000, 7), Bytes(4096, 0), harness::RandomBytes(20000, 8), Text(50000, 9),
                      Bytes(70000, 0xFF), harness::RandomBytes(3, 10), Text(9999, 11)});
     }},
    {"TwoBytePattern",
     [] {
       Bytes b(100001);
       for (size_t i = 0; i < b.size(); ++i) b[i] = i % 2 ? 0x42 : 0x41;
       return b;
     }},
};

struct Decoded {
  stubdecode::Result result;
  std::optional<UINT> exit;
};

Decoded RoundTrip(const Bytes& in, const Bytes& packed) {
  Decoded d;
  d.exit = harness::RunUntilExit([&] { d.result = stubdecode::Decode(packed, uint32_t(in.size())); });
  return d;
}

void ExpectSame(const Bytes& in, const Bytes& packed, const Decoded& d) {
  ASSERT_FALSE(d.exit.has_value()) << "the decoder ended the run";
  EXPECT_EQ(d.result.bytes.size(), in.size());
  EXPECT_TRUE(d.result.bytes == in) << "decoded bytes differ";
  EXPECT_EQ(d.result.crc, fixture::Crc32(in));
  EXPECT_EQ(d.result.compressedLeft, 0);
  EXPECT_EQ(d.result.streamPosition, packed.size());
}

class RoundTripCase : public testing::TestWithParam<std::tuple<Case, int>> {};

TEST_P(RoundTripCase, DecodesToTheInputUsingExactlyTheCompressedBytes) {
  auto [c, method] = GetParam();
  Bytes in = c.make();
  Bytes packed = EncodeEntry(in.data(), in.size(), method);
  if (in.empty()) {
    EXPECT_TRUE(packed.empty());
  }
  ExpectSame(in, packed, RoundTrip(in, packed));
}

INSTANTIATE_TEST_SUITE_P(Inputs, RoundTripCase,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(1, 2, 3)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_Method" +
                                  std::to_string(std::get<1>(test.param));
                         });

TEST(Encoder, QuickMethodsCarryMatchesAcrossTheirSegments) {
  // Over 4 MiB, so many segments: their matches still reach back into the segment before.
  Bytes in = Text((size_t(1) << 22) + 40000, 18);
  for (int method = 2; method <= 3; ++method) {
    Bytes packed = EncodeEntry(in.data(), in.size(), method);
    ExpectSame(in, packed, RoundTrip(in, packed));
  }
}

// Segments small enough that matches and blocks meet their borders everywhere: the joined
// stream decodes exactly, whatever the border falls on (mid-match, inside a repeat, a
// segment shorter than the window before it).
TEST(Encoder, SegmentedStreamsDecodeExactly) {
  Bytes in = Concat(
      {Text(70000, 21), harness::RandomBytes(3000, 22), Text(50000, 21), Bytes(9000, 7), Text(30000, 23)});
  // One-byte segments each set up a whole encoder: a short input with the same kinds of
  // border keeps that case to seconds under the sanitizers.
  Bytes small = Concat({Text(5000, 21), harness::RandomBytes(300, 22), Text(3000, 21), Bytes(700, 7)});
  struct {
    int method;
    size_t segment;
    const Bytes& input;
  } cases[] = {{1, 40000, in}, {1, 26624, in},  {1, 5000, in}, {2, 30000, in},
               {2, 1, small},  {3, 100000, in}, {3, 777, in}};
  for (auto& c : cases) {
    Bytes packed = EncodeEntry(c.input.data(), c.input.size(), c.method, c.segment);
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", segments of " << c.segment);
    ExpectSame(c.input, packed, RoundTrip(c.input, packed));
  }
}

// What makes the stream the same for any number of threads: a segment's stream depends on
// its own bytes and the window's reach before it, not on what else the caller holds.
TEST(Encoder, ASegmentSeesOnlyTheWindowBeforeIt) {
  Bytes in = Concat({Text(90000, 24), Text(40000, 25)});
  size_t begin = 60000, end = 100000;
  for (int method = 1; method <= 3; ++method) {
    encoder::SegmentBits whole = encoder::EncodeSegment(in.data(), begin, end, method);
    size_t from = begin - encoder::kDictionaryBytes;
    Bytes held(in.begin() + std::ptrdiff_t(from), in.begin() + std::ptrdiff_t(end));
    encoder::SegmentBits cut = encoder::EncodeSegment(held.data(), begin - from, end - from, method);
    EXPECT_EQ(whole.bits, cut.bits) << method;
    EXPECT_EQ(whole.bytes, cut.bytes) << method;
  }
}

TEST(Encoder, SameInputGivesTheSameBytes) {
  Bytes in = Concat({Text(40000, 12), harness::RandomBytes(5000, 13), Text(40000, 12)});
  for (int method = 1; method <= 3; ++method)
    EXPECT_EQ(EncodeEntry(in.data(), in.size(), method), EncodeEntry(in.data(), in.size(), method));
}

TEST(Encoder, MethodOnePacksTightestAndThreeLoosest) {
  Bytes in = Concat({Text(120000, 14), harness::RandomBytes(3000, 15), Text(60000, 16), Bytes(5000, 0)});
  size_t m1 = EncodeEntry(in.data(), in.size(), 1).size();
  size_t m2 = EncodeEntry(in.data(), in.size(), 2).size();
  size_t m3 = EncodeEntry(in.data(), in.size(), 3).size();
  EXPECT_LT(m1, m2);
  EXPECT_LT(m2, m3);
  EXPECT_LT(m3, in.size() / 2);
}

TEST(Encoder, RefusesMethodsItDoesNotWrite) {
  uint8_t byte = 1;
  for (int method : {-1, 0, 4}) EXPECT_THROW(EncodeEntry(&byte, 1, method), std::invalid_argument) << method;
  EXPECT_THROW(EncodeEntry(&byte, 1, 1, 0), std::invalid_argument);
}

TEST(Encoder, IncompressibleInputGrowsOnlyByItsHeads) {
  Bytes in = harness::RandomBytes(300000, 17);
  for (int method = 1; method <= 3; ++method)
    EXPECT_LT(EncodeEntry(in.data(), in.size(), method).size(), in.size() + in.size() / 200) << method;
}

}  // namespace
