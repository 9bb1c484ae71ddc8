// sfx check, run as a user runs it: verdict, words in hex, exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integrity/trailer_sum.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
  int code;
  std::string output;
};

Result RunSfx(const std::string& arguments) {
  std::string command = std::string(SFX_TOOL_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Result r{-1, ""};
  if (!pipe) return r;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  int status = pclose(pipe);
  // Yields -1 when the child did not exit normally (for example, killed by a signal), so a crash
  // never matches an expected code of 0, 1 or 2.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Eight uppercase digits, zero-padded: 0x1A2B gives "00001A2B", the form the expectations search
// for in the tool's output.
std::string Hex(uint32_t w) {
  char t[16];
  std::snprintf(t, sizeof t, "%08X", unsigned(w));
  return t;
}

// A minimal PE-looking image, the zero padding, and the trailer.
Bytes Package(uint32_t words[2]) {
  // The 20000 image bytes get a varied pattern first; the header bytes below then overwrite a few
  // of them.
  Bytes covered(20000);
  for (size_t i = 0; i < covered.size(); ++i) covered[i] = uint8_t(i * 131 + (i >> 7));
  covered[0] = 'M';
  covered[1] = 'Z';
  // The header field at 0x3C holds 0x40, pointing at the "PE\0\0" signature written just after, so
  // the file reads as a program with a trailer rather than a bare archive.
  covered[0x3C] = 0x40;
  covered[0x3D] = covered[0x3E] = covered[0x3F] = 0;
  covered[0x40] = 'P';
  covered[0x41] = 'E';
  covered[0x42] = covered[0x43] = 0;
  // The 3576 zero bytes of padding are covered too, so the sums run over 23576 bytes.
  covered.resize(covered.size() + 3576, 0);
  // The sums cover only the image and padding; the 8 trailer bytes appended below are excluded.
  ComputeTrailerWords(covered.data(), uint32_t(covered.size()), words);
  Bytes file = covered;
  for (int w = 0; w < 2; ++w)
    for (int s = 0; s < 32; s += 8) file.push_back(uint8_t(words[w] >> s));
  return file;
}

TEST(CheckCommand, GoodPackagePassesAndShowsTheWords) {
  harness::ScratchDir dir;
  uint32_t words[2];
  dir.Write("GOOD.EXE", Package(words));
  Result r = RunSfx("check " + dir.path() + "/GOOD.EXE");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("passed"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("trailer words   " + Hex(words[0]) + " " + Hex(words[1])), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("computed words  " + Hex(words[0]) + " " + Hex(words[1])), std::string::npos)
      << r.output;
}

TEST(CheckCommand, DamagedPackageFailsWithExitOne) {
  harness::ScratchDir dir;
  uint32_t words[2];
  Bytes file = Package(words);
  // Offset 12345 lies inside the covered range (below 23576), so the computed sums differ while
  // the stored trailer words stay as written.
  file[12345] ^= 0x10;
  dir.Write("BAD.EXE", file);
  Result r = RunSfx("check " + dir.path() + "/BAD.EXE");
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("FAILED"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("trailer words   " + Hex(words[0]) + " " + Hex(words[1])), std::string::npos)
      << r.output;
}

TEST(CheckCommand, BareArchiveHasNoTrailer) {
  harness::ScratchDir dir;
  fixture::ArchiveBuilder archive;
  archive.MainHeader().Stored("README.TXT", fixture::ToBytes("hello")).End();
  dir.Write("BARE.ARJ", archive.bytes());
  Result r = RunSfx("check " + dir.path() + "/BARE.ARJ");
  EXPECT_EQ(r.code, 0) << r.output;
  // A file without the program header is reported as having no trailer, and that is not a failure:
  // exit 0.
  EXPECT_NE(r.output.find("no trailer"), std::string::npos) << r.output;
}

// Only the headers are read to tell a package from an archive; the check itself refuses a
// package of 2 GiB or more rather than summing the low 32 bits of its size.
TEST(CheckCommand, PackageOfFourGibibytesIsRefused) {
  harness::ScratchDir dir;
  uint32_t words[2];
  dir.Write("HUGE.EXE", Package(words));
  const std::string path = dir.path() + "/HUGE.EXE";
  // Grows the file sparsely to 2^32 + 64 bytes, whose low 32 bits would read as 64; the test is
  // skipped where the filesystem cannot do this.
  if (truncate(path.c_str(), (off_t(1) << 32) + 64) != 0) GTEST_SKIP() << "no sparse 4 GiB file here";
  Result r = RunSfx("check " + path);
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("cannot be checked"), std::string::npos) << r.output;
}

TEST(CheckCommand, UsageAndMissingFiles) {
  struct Case {
    const char* arguments;
    int code;
    const char* shows;
  };
  // Wrong argument counts exit 2, help exits 0, and a missing file or a directory exits 1.
  const Case cases[] = {
      {"check", 2, "usage: sfx check PACKAGE"},
      {"check A B", 2, "usage: sfx check PACKAGE"},
      {"check --help", 0, "usage: sfx check PACKAGE"},
      {"check /nonexistent/PACKAGE.EXE", 1, "cannot open"},
      {"check /", 1, "cannot open"},
      {"--help", 0, "check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Result r = RunSfx(c.arguments);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.shows), std::string::npos) << r.output;
  }
}

}  // namespace
