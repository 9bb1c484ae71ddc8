// SHA-256 (FIPS 180-4), for `sfx version` to name the stub it will use by its digest, as
// sha256sum and SHA256SUMS do. Its own small implementation: the Windows build has no
// library with it in Debian's MinGW-w64 packages, and the tool needs nothing else of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tool {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // The digest as 64 lowercase hexadecimal digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);
  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace tool
