// The package's file as the package stream writes it: positioned writes and reads on the
// temporary file that AtomicFile made, each failure an exception that names the file.
#pragma once

#include <string>

#include "pack/package_stream.h"

namespace tool {

class PackageFile : public pack::PackageOutput {
 public:
  // `shown` names the file in messages.
  PackageFile(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {}
  void WriteAt(uint64_t at, const uint8_t* bytes, size_t n) override;
  void ReadAt(uint64_t at, uint8_t* bytes, size_t n) override;
  void SetLength(uint64_t n) override;

 private:
  int fd_;
  std::string shown_;
};

}  // namespace tool
