// Arbitrary bytes as a whole package file, read the way sfx test reads one: the trailer check
// over the file, then the resource section of the PE image (or the file as a bare archive)
// and every header of the archive in it.
#include <unistd.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "integrity/package_check.h"

namespace {
std::string scratch;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (scratch.empty()) {
    char pattern[] = "/tmp/sfx-package-fuzz-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    scratch = pattern;
    atexit([] { unlink(scratch.c_str()); });
  }
  FILE* f = std::fopen(scratch.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  PackageFile = CreateFileA(scratch.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  int32_t slice = StartPackageCheck(50);
  if (slice) {
    while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
    FinishPackageCheck();
  } else {
    CloseHandle(PackageFile);
  }

  fuzzing::UseModule(data, size, scratch);
  fuzzing::WalkHeaders();
  return 0;
}
