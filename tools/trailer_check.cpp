#include "tools/trailer_check.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "integrity/package_check.h"
#include "shell/state.h"
#include "tools/signature_note.h"

namespace tool {

namespace {

std::string Hex(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(word));
  return text;
}

// A bare archive starts with the ARJ header id; every other file is taken for a package and
// must carry a good trailer, so that a package whose first bytes were damaged is reported
// as damaged instead of being read as an "archive" found somewhere inside it. Only the first
// bytes are read: a file of several GiB must still get its answer.
bool IsBareArchive(const std::string& path, std::string* error) {
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, ec)) {
    *error = "cannot open " + path;
    return false;
  }
  unsigned char id[2] = {0, 0};
  in.read(reinterpret_cast<char*>(id), sizeof id);
  return in.gcount() == 2 && id[0] == 0x60 && id[1] == 0xEA;
}

}  // namespace

bool CheckTrailer(const std::string& path, std::string* report) {
  std::string error;
  if (IsBareArchive(path, &error)) {
    *report = "integrity: no trailer (a bare archive is not checked)\n";
    return true;
  }
  if (!error.empty()) {
    *report = "sfx: " + error + "\n";
    return false;
  }

  PackageFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (PackageFile == INVALID_HANDLE_VALUE) {
    *report = "cannot open " + path + "\n";
    return false;
  }
  int32_t slice = StartPackageCheck(50);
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
  PackageFile = INVALID_HANDLE_VALUE;  // closed by the check
  while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
  bool passed = FinishPackageCheck();

  // Both shown as the trailer stores them: the second word is the second sum XOR the first.
  uint32_t expected[2] = {ExpectedChecksum[0], ExpectedChecksum[1] ^ ExpectedChecksum[0]};
  uint32_t computed[2] = {PackageChecksum[0], PackageChecksum[1] ^ PackageChecksum[0]};
  *report = std::string("integrity: ") + (passed ? "passed" : "FAILED: the package is damaged") + "\n" +
            "  covered bytes   " + std::to_string(CoveredLength) + "\n" + SignatureNote() +
            "  trailer words   " + Hex(expected[0]) + " " + Hex(expected[1]) + "\n" + "  computed words  " +
            Hex(computed[0]) + " " + Hex(computed[1]) + "\n";
  return passed;
}

}  // namespace tool
