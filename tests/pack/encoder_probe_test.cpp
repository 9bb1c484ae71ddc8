// The quick look that spares incompressible segments the match search must not spare any
// segment whose repeats are worth coding.
#include <gtest/gtest.h>

#include <vector>

#include "pack/encoder/match_probe.h"
#include "tests/support/generated_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Random bytes with a copy of `run` earlier bytes from `distance` back every `every` bytes.
Bytes WithRepeats(size_t n, size_t every, size_t run, size_t distance) {
  Bytes b = harness::RandomBytes(n, 5);
  for (size_t at = distance + every; at + run <= n; at += every)
    for (size_t k = 0; k < run; ++k) b[at + k] = b[at + k - distance];
  return b;
}

TEST(HasAlmostNoRepeats, JudgesByTheShareTheRepeatsCover) {
  struct {
    const char* name;
    Bytes bytes;
    bool none;
  } cases[] = {
      {"random", harness::RandomBytes(200000, 1), true},
      {"a repeat covering 0.2 %", WithRepeats(200000, 10000, 20, 5000), true},
      {"repeats covering 2 %", WithRepeats(200000, 1000, 20, 500), false},
      {"repeats at the window's far end", WithRepeats(200000, 500, 20, 26000), false},
      {"four letters",
       [] {
         Bytes b = harness::RandomBytes(200000, 2);
         for (auto& x : b) x = uint8_t('a' + x % 4);
         return b;
       }(),
       false},
      {"zeros", Bytes(200000, 0), false},
      {"too short to judge", harness::RandomBytes(3000, 3), false},
  };
  for (auto& c : cases)
    EXPECT_EQ(encoder::HasAlmostNoRepeats(c.bytes.data(), 0, c.bytes.size()), c.none) << c.name;
}

// Bytes before the segment count as places to repeat from.
TEST(HasAlmostNoRepeats, SeesTheWindowBeforeTheSegment) {
  Bytes noise = harness::RandomBytes(60000, 6);
  Bytes b = noise;
  b.insert(b.end(), noise.end() - 20000, noise.end());  // the segment repeats what came just before
  EXPECT_TRUE(encoder::HasAlmostNoRepeats(noise.data(), 0, noise.size()));
  EXPECT_FALSE(encoder::HasAlmostNoRepeats(b.data(), noise.size(), b.size()));
}

}  // namespace
