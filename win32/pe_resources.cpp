#include "win32/pe_resources.h"

namespace standin {

bool LooksLikePe(const std::vector<uint8_t>& image) {
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return false;
  uint32_t at = uint32_t(image[0x3C]) | uint32_t(image[0x3D]) << 8 | uint32_t(image[0x3E]) << 16 |
                uint32_t(image[0x3F]) << 24;
  return at <= image.size() - 4 && image[at] == 'P' && image[at + 1] == 'E' && image[at + 2] == 0 &&
         image[at + 3] == 0;
}

// Placeholder until the resource-directory walk lands: no PE resource is found.
bool FindPeResource(const std::vector<uint8_t>&, uint16_t, uint16_t, PeResourceSpan*) { return false; }

}  // namespace standin
