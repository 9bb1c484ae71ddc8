// Encode, then decode with the stub's own decoder: the bytes must come back, and the decoder
// must use exactly the compressed bytes. The first input byte picks the method and how the
// input is cut into segments encoded apart, as large entries are.
#include <cstdint>
#include <cstdlib>
#include <vector>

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
  return 0;
}
