// A package: the stub with the archive as its resource 4444/1, then the integrity trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// Returns the package bytes, or an empty vector with the reason in *error when the stub
// cannot take the resource.
std::vector<uint8_t> BuildPackage(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& archive,
                                  std::string* error);

// Pads a PE32 image that AddPayloadResource made so that image and trailer end on an 8-byte
// boundary, and writes its image checksum over the padded bytes: a signed package is then
// checked as it was packed.
void PrepareForSigning(std::vector<uint8_t>& image);

// Appends the two trailer words computed over every byte already in `bytes`.
void AppendTrailer(std::vector<uint8_t>& bytes);

}  // namespace pack
