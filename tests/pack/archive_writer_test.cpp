// The archive writer reads files a segment at a time: what it writes must be what it would
// write from the same bytes in memory, and a file that changes under it must not give an
// archive that lies.
#include "pack/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "pack/encoder/encode.h"
#include "tests/support/generated_bytes.h"
#include "tests/support/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(WriteArchive, FilesReadInSegmentsGiveTheArchiveOfTheSameBytesInMemory) {
  harness::ScratchDir dir;
  std::vector<std::pair<std::string, Bytes>> contents = {
      {"A.DAT", harness::MixedBytes(encoder::kSegmentBytes + 30000, 1)},  // two segments
      {"EMPTY", {}},
      {"NOISE.BIN", harness::RandomBytes(70000, 2)},  // stored
      {"SETUP.EXE", harness::MixedBytes(5000, 3)},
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
  dir.Write("SETUP.EXE", harness::MixedBytes(1000, 4));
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

// The listing gave one size, the file has another by the time it is read: every way of
// reading it (a segment, the last segment, the copy of a stored entry, an empty file) stops
// the archive rather than pack a file that never was.
TEST(WriteArchive, AFileWhoseSizeChangedIsRefused) {
  harness::ScratchDir dir;
  const size_t segment = encoder::kSegmentBytes;
  struct {
    size_t listed, actual;
    const char* says;
  } cases[] = {
      {2000, 1000, "became shorter"},
      {1000, 2000, "became longer"},
      {0, 5, "became longer"},
      {segment + 10, segment + 20, "became longer"},
      {segment + 20, segment + 10, "became shorter"},
      {2 * segment + 1, segment, "became shorter"},
  };
  for (auto& c : cases)
    for (int method : {0, 1})
      for (int jobs : {1, 2, 7}) {
        dir.Write("SETUP.EXE", harness::MixedBytes(c.actual, 4));
        std::vector<pack::SourceFile> files = {
            {"SETUP.EXE", {}, 0x5A210000, dir.path() + "/SETUP.EXE", c.listed}};
        std::string what = std::to_string(c.listed) + " listed, " + std::to_string(c.actual) +
                           " there, method " + std::to_string(method) + ", " + std::to_string(jobs) + " jobs";
        try {
          pack::WriteArchive(files, method, "PACKAGE.ARJ", 0, nullptr, jobs);
          ADD_FAILURE() << "no error: " << what;
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << what << ": " << e.what();
        }
      }
}

}  // namespace
