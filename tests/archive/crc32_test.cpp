// UpdateCrc's two ways over long runs of bytes, the folding and the table, each held to the
// CRC's definition: a bit at a time through the reflected polynomial.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "archive/crc_output.h"
#include "common/state.h"

namespace {

// The register after the bytes, one bit at a time: what every faster way must equal.
uint32_t BitwiseCrc(uint32_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> Noise(size_t n) {
  std::vector<uint8_t> b(n);
  uint64_t x = 0x9E3779B97F4A7C15u;
  for (auto& byte : b) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    byte = uint8_t(x >> 32);
  }
  return b;
}

enum class Route { Table, Folding };

std::string Name(Route r) {
  return r == Route::Table ? "table" : "folding";
}

// Builds the table, then takes the route asked for; false when this processor cannot.
bool Take(Route r) {
  BuildCrcTable();
#if SFX_CRC_FOLDING
  if (r == Route::Folding && !ProcessorCanFoldCrc()) return false;
  CrcByFolding = r == Route::Folding;
  return true;
#else
  return r == Route::Table;
#endif
}

uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) {
  RunningCrc = crc;
  UpdateCrc(p, uint32_t(n));
  return RunningCrc;
}

class CrcRoute : public testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    if (!Take(GetParam())) GTEST_SKIP() << "this processor cannot take the " << Name(GetParam()) << " route";
  }
};

TEST_P(CrcRoute, CheckValueOfTheDigits) {
  EXPECT_EQ(~Update(0xFFFFFFFFu, (const uint8_t*)"123456789", 9), 0xCBF43926u);
}

// Every length to 300 crosses the 16- and 64-byte steps and every tail; the long ones run the
// four accumulators for many steps. Each starts at every alignment, from several registers.
TEST_P(CrcRoute, EqualsTheBitwiseCrcAtEveryLengthAlignmentAndRegister) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {size_t(1023), size_t(4096 + 7), size_t(65537), size_t((1 << 20) + 3)})
    lengths.push_back(n);
  const std::vector<uint8_t> data = Noise((1 << 20) + 3);
  std::vector<uint8_t> shifted(data.size() + 16);
  for (uint32_t start : {0x00000000u, 0xFFFFFFFFu, 0x8D3A51C6u}) {
    for (size_t n : lengths) {
      const uint32_t want = BitwiseCrc(start, data.data(), n);
      for (size_t offset = 0; offset < 16; ++offset) {
        std::copy(data.begin(), data.begin() + n, shifted.begin() + offset);
        ASSERT_EQ(Update(start, shifted.data() + offset, n), want)
            << "length " << n << ", offset " << offset << ", register " << std::hex << start;
      }
    }
  }
}

// The register carried from one call to the next, as WriteOutput passes it, in pieces that
// begin and end off the 16-byte steps.
TEST_P(CrcRoute, PiecesAddUpToTheWhole) {
  const std::vector<uint8_t> data = Noise(100000);
  const uint32_t want = BitwiseCrc(0xFFFFFFFFu, data.data(), data.size());
  for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65), size_t(1000), size_t(26624 + 5)}) {
    RunningCrc = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size(); at += piece)
      UpdateCrc(data.data() + at, uint32_t(std::min(piece, data.size() - at)));
    EXPECT_EQ(RunningCrc, want) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, CrcRoute, testing::Values(Route::Table, Route::Folding),
                         [](const testing::TestParamInfo<Route>& route) { return Name(route.param); });

#if SFX_CRC_FOLDING
// Polynomials over GF(2) in the plain order, bit i the coefficient of x^i: a derivation apart
// from the reflected one the folding works in.
constexpr uint64_t Poly = (uint64_t(1) << 32) | 0x04C11DB7u;

uint64_t PowerOfXModP(int k) {
  uint64_t r = 1;
  for (int i = 0; i < k; ++i) {
    r <<= 1;
    if (r >> 32) r ^= Poly;
  }
  return r;
}

// floor(x^64 / P) by long division: rest is the 33 bits of the dividend under P at each
// step, x^64's leading 1 first, a zero brought down after each quotient bit.
uint64_t QuotientOfX64ByP() {
  uint64_t quotient = 0, rest = uint64_t(1) << 32;
  for (int bit = 32; bit >= 0; --bit) {
    if (rest >> 32) {
      quotient |= uint64_t(1) << bit;
      rest ^= Poly;
    }
    if (bit) rest <<= 1;
  }
  return quotient;
}

// Bit d of the result is the coefficient of x^(32-d).
uint64_t Reflect33(uint64_t v) {
  uint64_t r = 0;
  for (int i = 0; i <= 32; ++i)
    if (v >> i & 1) r |= uint64_t(1) << (32 - i);
  return r;
}

TEST(CrcFolding, ConstantsAreTheReflectedRemaindersOfTheirPowers) {
  struct Case {
    const char* what;
    uint64_t have, want;
  };
  for (const Case& c : {
           Case{"x^544 mod P", CrcFolding.by512[0], Reflect33(PowerOfXModP(544))},
           Case{"x^480 mod P", CrcFolding.by512[1], Reflect33(PowerOfXModP(480))},
           Case{"x^160 mod P", CrcFolding.by128[0], Reflect33(PowerOfXModP(160))},
           Case{"x^96 mod P", CrcFolding.by128[1], Reflect33(PowerOfXModP(96))},
           Case{"x^64 mod P", CrcFolding.to64, Reflect33(PowerOfXModP(64))},
           Case{"floor(x^64 / P)", CrcFolding.barrett[0], Reflect33(QuotientOfX64ByP())},
           Case{"P", CrcFolding.barrett[1], Reflect33(Poly)},
       })
    EXPECT_EQ(c.have, c.want) << c.what;
}
#endif

}  // namespace
