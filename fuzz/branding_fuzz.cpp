// Arbitrary bytes as the publisher's icon file and as a version text: the icon reader stays
// inside the file and takes each byte at most once; a text it accepts builds a version
// resource whose length field is its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/icon_resource.h"
#include "pack/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  if (auto icon = pack::ParseIconFile(bytes, &error)) {
    size_t total = 0;
    for (const auto& image : icon->images) {
      if (image.data.empty() || image.entry.size() != 12) std::abort();
      total += image.data.size();
    }
    if (total > size || icon->images.empty()) std::abort();
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }

  std::string text(data, data + size);
  error.clear();
  if (pack::CheckVersionText(text, &error)) {
    pack::VersionInfo info;
    info.product = text;
    std::vector<uint8_t> resource = pack::BuildVersionResource(info);
    if (resource.size() < 6 || size_t(resource[0] | resource[1] << 8) != resource.size()) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
