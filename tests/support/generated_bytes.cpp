/*
 * Fills vectors from an mt19937 seeded by the caller, so equal seeds give equal bytes.
 */
#include "tests/support/generated_bytes.h"

#include <random>

namespace harness {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

std::vector<uint8_t> MixedBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  // The test and the byte use separate draws.
  for (auto& x : b) x = uint8_t(rng() % 5 == 0 ? rng() : 'a' + rng() % 3);
  return b;
}

}  // namespace harness
