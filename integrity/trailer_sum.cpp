#include "integrity/trailer_sum.h"

#if !SFX_SMALL_CODE
namespace {

// What one byte value adds, split by the power of k it multiplies (a is the signed byte):
// first sum  f0(a) + f1(a)·k + f2(a)·k², second sum  g0(a) + a²·k.
struct ValueCoefficients {
  uint32_t f0, f1, f2, g0, g1;
};

struct CoefficientTable {
  ValueCoefficients of[256];
  constexpr CoefficientTable() : of{} {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t a = b < 0x80 ? b : b | 0xFFFFFF00u;
      uint32_t a2 = a * a;
      of[b] = {8558551u * a + 78u * a2 * a, 593409u * a + 18197147u * a2, 881277199u * a + 103863u * a2,
               183948776u * a, a2};
    }
  }
};
constexpr CoefficientTable Coefficients;

// Per byte value: how often it occurs, and the sums of k and k² over its offsets.
struct Bin {
  uint32_t count, k, k2;
};

// Bins in several copies, one per offset modulo Copies: a run of equal bytes (the zeros of a
// program) would otherwise make every update wait for the store of the one before.
constexpr uint32_t Copies = 4;

}  // namespace

void AddBytesToSums(uint32_t sums[2], uint32_t offset, const uint8_t* bytes, uint32_t n) {
  // Below this the bins cost more to clear and fold than the bytes.
  if (n < 1024) {
    for (uint32_t i = 0; i < n; ++i) AddByteToSums(sums, offset + i, bytes[i]);
    return;
  }
  Bin bins[Copies][256] = {};
  // k by forward differences: the third difference of 33·i³ − 342·i² + 4143·i + 3 is 198, and
  // the identities hold modulo 2^32 as they do over the integers.
  uint32_t k0 = OffsetPolynomial(offset), k1 = OffsetPolynomial(offset + 1),
           k2 = OffsetPolynomial(offset + 2);
  uint32_t k = k0, d1 = k1 - k0, d2 = k2 - 2u * k1 + k0;
  const uint32_t d3 = 198;
  uint32_t i = 0;
  for (; i + Copies <= n; i += Copies) {
    for (uint32_t c = 0; c < Copies; ++c) {
      Bin& bin = bins[c][bytes[i + c]];
      bin.count += 1;
      bin.k += k;
      bin.k2 += k * k;
      k += d1;
      d1 += d2;
      d2 += d3;
    }
  }
  for (uint32_t c = 0; i < n; ++i, ++c) {
    Bin& bin = bins[c][bytes[i]];
    bin.count += 1;
    bin.k += k;
    bin.k2 += k * k;
    k += d1;
    d1 += d2;
    d2 += d3;
  }
  // Zero adds nothing (every coefficient of a zero byte is 0), so its bins are left out.
  uint32_t first = 0, second = 0;
  for (uint32_t b = 1; b < 256; ++b) {
    uint32_t count = 0, sk = 0, sk2 = 0;
    for (uint32_t c = 0; c < Copies; ++c) {
      count += bins[c][b].count;
      sk += bins[c][b].k;
      sk2 += bins[c][b].k2;
    }
    const ValueCoefficients& v = Coefficients.of[b];
    first += v.f0 * count + v.f1 * sk + v.f2 * sk2;
    second += v.g0 * count + v.g1 * sk;
  }
  sums[0] += first;
  sums[1] += second;
}
#else
void AddBytesToSums(uint32_t sums[2], uint32_t offset, const uint8_t* bytes, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) AddByteToSums(sums, offset + i, bytes[i]);
}
#endif

void ComputeTrailerWords(const uint8_t* covered, uint32_t n, uint32_t words[2]) {
  uint32_t sums[2] = {n, InitialSecondSum};
  AddBytesToSums(sums, 0, covered, n);
  words[0] = sums[0];
  words[1] = sums[1] ^ sums[0];
}
