#include "integrity/trailer_sum.h"

#if !SFX_SMALL_CODE
namespace {

// What each byte value adds, split by the power of k it multiplies (a is the signed byte):
// first sum  f0(a) + f1(a)·k + f2(a)·k², second sum  g0(a) + a²·k. One array per coefficient,
// so that a byte value indexes each directly.
struct CoefficientTable {
  uint32_t f0[256], f1[256], f2[256], g0[256], g1[256];
  constexpr CoefficientTable() : f0{}, f1{}, f2{}, g0{}, g1{} {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t a = b < 0x80 ? b : b | 0xFFFFFF00u;
      uint32_t a2 = a * a;
      f0[b] = 8558551u * a + 78u * a2 * a;
      f1[b] = 593409u * a + 18197147u * a2;
      f2[b] = 881277199u * a + 103863u * a2;
      g0[b] = 183948776u * a;
      g1[b] = a2;
    }
  }
};
constexpr CoefficientTable Coefficients;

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
  // Per byte value, the sums of k and of k² over the offsets where it occurs; the parts that
  // do not depend on k go straight into the sums.
  uint32_t binK[Copies][256] = {}, binK2[Copies][256] = {};
  uint32_t first = 0, second = 0;
  // k by forward differences: the third difference of 33·i³ − 342·i² + 4143·i + 3 is 198, and
  // the identities hold modulo 2^32 as they do over the integers.
  uint32_t k0 = OffsetPolynomial(offset), k1 = OffsetPolynomial(offset + 1),
           k2 = OffsetPolynomial(offset + 2);
  uint32_t k = k0, d1 = k1 - k0, d2 = k2 - 2u * k1 + k0;
  auto add = [&](uint32_t copy, uint8_t b) {
    binK[copy][b] += k;
    binK2[copy][b] += k * k;
    first += Coefficients.f0[b];
    second += Coefficients.g0[b];
    k += d1;
    d1 += d2;
    d2 += 198u;
  };
  const uint8_t* p = bytes;
  const uint8_t* end = bytes + n;
  for (; end - p >= Copies; p += Copies) {
    add(0, p[0]);
    add(1, p[1]);
    add(2, p[2]);
    add(3, p[3]);
  }
  for (; p != end; ++p) add(0, *p);
  // Zero adds nothing (every coefficient of a zero byte is 0), so its bins are left out.
  for (uint32_t b = 1; b < 256; ++b) {
    uint32_t sk = 0, sk2 = 0;
    for (uint32_t c = 0; c < Copies; ++c) {
      sk += binK[c][b];
      sk2 += binK2[c][b];
    }
    first += Coefficients.f1[b] * sk + Coefficients.f2[b] * sk2;
    second += Coefficients.g1[b] * sk;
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
