// Arbitrary bytes as a SETUP.EXE and as its manifest: the check reads nothing outside the
// buffer and ends; a refused program gets a reason and nothing else, an accepted one only
// warnings and notes that say something; the manifest scan's answer holds together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pack/manifest_level.h"
#include "pack/setup_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  pack::SetupFindings found = pack::CheckSetupProgram(image, "SETUP.EXE");
  if (!found.refusal.empty() && (!found.warnings.empty() || !found.notes.empty())) std::abort();
  for (const auto& text : found.warnings)
    if (text.find("SETUP.EXE") != 0) std::abort();
  for (const auto& text : found.notes)
    if (text.find("SETUP.EXE") != 0) std::abort();

  pack::RequestedLevel level = pack::ReadRequestedLevel(data, size);
  if (level.stated && !level.unreadable.empty()) std::abort();
  if (!level.stated && (level.hasLevel || level.uiAccess || !level.level.empty())) std::abort();
  return 0;
}
