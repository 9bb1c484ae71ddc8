// Puts the archive into a copy of the stub as resource type 4444, id 1, keeping every
// resource the stub has, and fixes the headers the new resource section touches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// Returns the new image, or an empty vector with the reason in *error when the stub is not a
// PE32 image this writer can extend (damaged headers, a signature or other data after the
// last section, no room for one more section header).
std::vector<uint8_t> AddPayloadResource(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                                        std::string* error);

// The standard PE image checksum of `image`, whose checksum field is at `checksumOffset`.
uint32_t PeChecksum(const std::vector<uint8_t>& image, size_t checksumOffset);

}  // namespace pack
