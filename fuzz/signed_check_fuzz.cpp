// A signed package's check against a forger: the input is a file whose headers the fuzzer
// chooses. Wherever its security entry says the certificate table starts, the target makes
// the table end the file and writes in front of it the trailer that the bytes before it call
// for, as a forger would, so that the sums always match and only the rules on the table's
// place decide. Whatever the check then passes must cover every byte Windows' loader maps
// from the file: the headers and each section's raw data. The same bound, worked out here
// separately and in 64 bits, is the oracle.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/state.h"
#include "integrity/package_check.h"
#include "integrity/trailer_sum.h"
#include "win32/host.h"

namespace {

uint32_t Get(const std::vector<uint8_t>& b, uint64_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i)
    v |= at + uint64_t(i) < b.size() ? uint32_t(b[size_t(at) + size_t(i)]) << (8 * i) : 0;
  return v;
}

void Put32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    if (at + uint64_t(i) < b.size()) b[size_t(at) + size_t(i)] = uint8_t(v >> (8 * i));
}

// Where a PE32 image's optional header lies, 0 when the file is none.
uint64_t Optional(const std::vector<uint8_t>& b) {
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return 0;
  uint64_t pe = Get(b, 0x3C, 4);
  if (pe + 24 + 136 > b.size() || Get(b, pe, 4) != 0x00004550 || Get(b, pe + 24, 2) != 0x10B) return 0;
  return pe + 24;
}

// The end of what the loader maps from the file: the headers and every section's raw data.
uint64_t MappedEnd(const std::vector<uint8_t>& b, uint64_t optional) {
  uint64_t pe = optional - 24;
  uint64_t end = Get(b, optional + 60, 4);
  uint64_t table = optional + Get(b, pe + 20, 2);
  for (uint64_t s = 0, n = Get(b, pe + 6, 2); s < n; ++s) {
    uint64_t raw = Get(b, table + 40 * s + 16, 4), at = Get(b, table + 40 * s + 20, 4);
    if (raw != 0) end = std::max(end, at + raw);
  }
  return end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  uint64_t optional = Optional(file);
  if (optional == 0 || Get(file, optional + 92, 4) < 5) return 0;
  uint64_t entry = optional + 128;
  uint32_t offset = Get(file, entry, 4);
  // The forger's table: from the declared offset to the end of the file, at least 8 bytes.
  if (offset < entry + 16 || offset > file.size() || offset % 8 != 0) return 0;
  if (file.size() - offset < 8) file.resize(size_t(offset) + 8, 0xA5);
  Put32(file, entry + 4, uint32_t(file.size() - offset));
  // The trailer the bytes before it call for, the two fields taken as zero.
  std::vector<uint8_t> packed(file.begin(), file.begin() + offset - 8);
  for (uint64_t at : {optional + 64, entry, entry + 4}) Put32(packed, at, 0);
  uint32_t words[2];
  ComputeTrailerWords(packed.data(), uint32_t(packed.size()), words);
  Put32(file, offset - 8, words[0]);
  Put32(file, offset - 4, words[1]);

  PackageFile = host::OpenBytes(file.data(), file.size());
  int32_t slice = StartPackageCheck(50);
  if (slice == 0) {
    CloseHandle(PackageFile);
    return 0;
  }
  while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
  bool passed = FinishPackageCheck();
  // A forged trailer in front of a table inside the image would leave mapped bytes, the
  // payload among them, covered by nothing: such a file must never pass.
  if (passed && MappedEnd(file, optional) > uint64_t(CoveredLength)) std::abort();
  return 0;
}
