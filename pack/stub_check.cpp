#include "pack/stub_check.h"

#include "win32/pe_resources.h"

namespace pack {

namespace {
constexpr uint16_t DialogType = 5, IconGroupType = 14, StubDialog = 1, StubIconGroup = 1;
}  // namespace

std::string StubProblem(const std::vector<uint8_t>& image) {
  if (!standin::LooksLikePe(image)) return "is not a Windows program (no MZ and PE headers)";
  standin::PeResourceSpan span;
  if (!standin::FindPeResource(image, DialogType, StubDialog, &span) ||
      !standin::FindPeResource(image, IconGroupType, StubIconGroup, &span))
    return "is not the installer stub (it has no dialog 1 and icon group 1)";
  return "";
}

}  // namespace pack
