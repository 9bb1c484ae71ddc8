// Arbitrary bytes as the payload: the archive search, then every header read and every
// entry's data skipped, the way sfx list walks a package.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::UseModule(data, size, "PAYLOAD.ARJ");
  fuzzing::WalkHeaders();
  return 0;
}
