// Compresses one archive entry into the method 1-3 stream that the stub's DecodeEntry reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace encoder {

// method 1 packs tightest and slowest, 3 fastest, 2 in between; the decoder reads all three
// alike. Empty input gives an empty stream; the same input always gives the same bytes.
// Throws std::invalid_argument for any other method and std::length_error for 2 GiB or more.
std::vector<uint8_t> EncodeEntry(const uint8_t* data, size_t n, int method);

}  // namespace encoder

using encoder::EncodeEntry;
