// Encode, then decode with the stub's own decoder: the bytes must come back, and the decoder
// must use exactly the compressed bytes. The first input byte picks the method and how the
// input is cut into segments encoded apart, as large entries are. One input in four is also
// cut into files and archived on one thread and on three: the archives must be the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/encoder/encode.h"
#include "tests/support/stub_decode.h"
#include "win32/host.h"

namespace {
constexpr size_t kMaxInput = 256 * 1024;

// A fatal error in the decoder is a stream the encoder got wrong: make it a crash.
[[noreturn]] void AbortOnExit(UINT) {
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooked = (host::SetExitHook(AbortOnExit), true);
  (void)hooked;
  if (size == 0) return 0;
  int method = 1 + data[0] % 3;
  size_t cut = data[0] / 3;  // 0 to 85
  size_t segment = cut == 0 ? encoder::kSegmentBytes : cut * 613;
  std::vector<uint8_t> input(data + 1, data + (size - 1 < kMaxInput ? size : kMaxInput + 1));
  std::vector<uint8_t> packed = EncodeEntry(input.data(), input.size(), method, segment);
  stubdecode::Result r = stubdecode::Decode(packed, uint32_t(input.size()));
  if (r.bytes != input || r.compressedLeft != 0 || r.streamPosition != packed.size()) std::abort();

  if (input.empty() || input[0] % 4 != 0) return 0;
  // Up to four files, cut where the input's bytes say; threads finish in any order.
  std::vector<pack::SourceFile> files;
  size_t begin = 0;
  for (size_t f = 0; f < 4 && begin < input.size(); ++f) {
    size_t end = f == 3 ? input.size() : std::min(input.size(), begin + input[begin] * 97u);
    files.push_back({"F" + std::to_string(f), {input.begin() + long(begin), input.begin() + long(end)}, 0});
    begin = end;
  }
  if (pack::WriteArchive(files, method, "A.ARJ", 0, nullptr, 1) !=
      pack::WriteArchive(files, method, "A.ARJ", 0, nullptr, 3))
    std::abort();
  return 0;
}
