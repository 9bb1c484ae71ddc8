// Test inputs made from a seed, so that every run and every clone sees the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harness {

// Uniform bytes: nothing for a compressor to find.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

// Mostly three letters with a random byte in about one place of five: compressible, but with
// literals and matches of every kind mixed.
std::vector<uint8_t> MixedBytes(size_t n, uint32_t seed);

}  // namespace harness
