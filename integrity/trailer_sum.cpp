#include "integrity/trailer_sum.h"

void ComputeTrailerWords(const uint8_t* covered, uint32_t n, uint32_t words[2]) {
  uint32_t sums[2] = {n, InitialSecondSum};
  for (uint32_t i = 0; i < n; ++i) AddByteToSums(sums, i, covered[i]);
  words[0] = sums[0];
  words[1] = sums[1] ^ sums[0];
}
