// The archive writer reads files a segment at a time: what it writes must be what it would
// write from the same bytes in memory, and a file that changes under it must not give an
// archive that lies.
#include "pack/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "pack/encoder/encode.h"
#include "tests/support/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Mixed(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng() % 5 == 0 ? rng() : 'a' + rng() % 3);
  return b;
}

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

TEST(WriteArchive, FilesReadInSegmentsGiveTheArchiveOfTheSameBytesInMemory) {
  harness::ScratchDir dir;
  std::vector<std::pair<std::string, Bytes>> contents = {
      {"A.DAT", Mixed(encoder::kSegmentBytes + 30000, 1)},  // two segments
      {"EMPTY", {}},
      {"NOISE.BIN", Random(70000, 2)},  // stored
      {"SETUP.EXE", Mixed(5000, 3)},
  };
  std::vector<pack::SourceFile> inMemory, onDisk;
  for (auto& [name, bytes] : contents) {
    dir.Write(name, bytes);
    inMemory.push_back({name, bytes, 0x5A210000});
    onDisk.push_back({name, {}, 0x5A210000, dir.path() + "/" + name, bytes.size()});
  }
  for (int method : {0, 3}) {
    Bytes expected = pack::WriteArchive(inMemory, method, "PACKAGE.ARJ", 0x5A210000, nullptr, 1);
    for (int jobs : {1, 2, 4})
      EXPECT_TRUE(pack::WriteArchive(onDisk, method, "PACKAGE.ARJ", 0x5A210000, nullptr, jobs) == expected)
          << "method " << method << ", " << jobs << " jobs";
  }
}

TEST(WriteArchive, AFileShorterThanListedIsAnErrorNotAShortEntry) {
  harness::ScratchDir dir;
  dir.Write("SETUP.EXE", Mixed(1000, 4));
  std::vector<pack::SourceFile> files = {{"SETUP.EXE", {}, 0x5A210000, dir.path() + "/SETUP.EXE", 2000}};
  for (int method : {0, 1})
    for (int jobs : {1, 2}) {
      try {
        pack::WriteArchive(files, method, "PACKAGE.ARJ", 0, nullptr, jobs);
        ADD_FAILURE() << "no error for method " << method;
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("became shorter"), std::string::npos) << e.what();
      }
    }
}

}  // namespace
