#include "tools/trailer_check.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "integrity/package_check.h"
#include "shell/state.h"

namespace tool {

namespace {

std::string Hex(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(word));
  return text;
}

// Reads only the headers: an "MZ" header whose e_lfanew leads to "PE\0\0". The whole file is
// never loaded here, since a file of several GiB must still get its answer.
bool IsPeImage(const std::string& path, std::string* error) {
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, ec)) {
    *error = "cannot open " + path;
    return false;
  }
  unsigned char dos[64], signature[4];
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  uint32_t at =
      uint32_t(dos[0x3C]) | uint32_t(dos[0x3D]) << 8 | uint32_t(dos[0x3E]) << 16 | uint32_t(dos[0x3F]) << 24;
  in.seekg(std::streamoff(at));
  return in.read(reinterpret_cast<char*>(signature), sizeof signature) && signature[0] == 'P' &&
         signature[1] == 'E' && signature[2] == 0 && signature[3] == 0;
}

}  // namespace

bool CheckTrailer(const std::string& path, std::string* report) {
  std::string error;
  if (!IsPeImage(path, &error)) {
    if (!error.empty()) {
      *report = "sfx: " + error + "\n";
      return false;
    }
    *report = "integrity: no trailer (not a PE image; a bare archive is not checked)\n";
    return true;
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
            "  covered bytes   " + std::to_string(CoveredLength) + "\n" + "  trailer words   " +
            Hex(expected[0]) + " " + Hex(expected[1]) + "\n" + "  computed words  " + Hex(computed[0]) + " " +
            Hex(computed[1]) + "\n";
  return passed;
}

}  // namespace tool
