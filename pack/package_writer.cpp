#include "pack/package_writer.h"

#include "integrity/trailer_sum.h"
#include "pack/pe_resource_writer.h"

namespace pack {

void AppendTrailer(std::vector<uint8_t>& bytes) {
  uint32_t words[2];
  ComputeTrailerWords(bytes.data(), uint32_t(bytes.size()), words);
  for (uint32_t w : words)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(w >> shift));
}

std::vector<uint8_t> BuildPackage(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& archive,
                                  std::string* error) {
  std::vector<uint8_t> package = AddPayloadResource(stub, archive, error);
  if (package.empty()) return package;
  // The checksum reads sizes as signed 32-bit numbers: a package must stay below 2 GiB.
  if (package.size() + TrailerLength > 0x7FFFFFFFu) {
    *error = "the package would be 2 GiB or larger";
    return {};
  }
  AppendTrailer(package);
  return package;
}

}  // namespace pack
