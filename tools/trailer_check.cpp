#include "tools/trailer_check.h"

#include <windows.h>

#include <cstdio>

#include "common/state.h"
#include "integrity/package_check.h"
#include "shell/extraction_dialog.h"
#include "tools/signature_note.h"
#include "win32/host.h"

namespace tool {

std::string Hex(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(word));
  return text;
}

bool CheckTrailer(const std::vector<uint8_t>& package, std::string* report, TrailerVerdict* verdict) {
  PackageFile = host::OpenBytes(package.data(), package.size());
  int32_t slice = StartPackageCheck(CheckSlices);
  if (slice == 0) {
    // A refused start leaves the file open; the check never took it.
    CloseHandle(PackageFile);
    PackageFile = INVALID_HANDLE_VALUE;
    *report = SignatureRefusal();
    if (report->empty())
      *report =
          "integrity: FAILED: the package cannot be checked (shorter than 64 bytes, 2 GiB or more, "
          "or unreadable)\n";
    return false;
  }
  while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
  bool passed = FinishPackageCheck();  // closes the file

  // Both shown as the trailer stores them: the second word is the second sum XOR the first.
  uint32_t expected[2] = {ExpectedChecksum[0], ExpectedChecksum[1] ^ ExpectedChecksum[0]};
  uint32_t computed[2] = {PackageChecksum[0], PackageChecksum[1] ^ PackageChecksum[0]};
  *verdict = {passed, uint32_t(CoveredLength), {expected[0], expected[1]}, {computed[0], computed[1]}};
  *report = std::string("integrity: ") + (passed ? "passed" : "FAILED: the package is damaged") + "\n" +
            "  covered bytes   " + std::to_string(CoveredLength) + "\n" + SignatureNote() +
            "  trailer words   " + Hex(expected[0]) + " " + Hex(expected[1]) + "\n" + "  computed words  " +
            Hex(computed[0]) + " " + Hex(computed[1]) + "\n";
  return passed;
}

}  // namespace tool
