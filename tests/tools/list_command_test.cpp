/*
 * Runs sfx list on small archives built in memory and checks what it prints. That covers each
 * entry and a total, dates decoded from packed stamps or shown as invalid with their bits in hex,
 * and names with control bytes escaped. It also covers the installer's own message for a damaged
 * header and the exit codes for usage, help and a missing file. Each test writes its archive into
 * a scratch directory and runs the tool on that file.
 */
#include <gtest/gtest.h>

#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

using fixture::ArchiveBuilder;
using harness::Quote;
using harness::RunTool;

TEST(SfxList, PrintsEachEntryAndATotal) {
  harness::ScratchDir dir;
  fixture::HeaderFields f;
  f.name = "README.TXT";
  // A packed date and time: year - 1980, month and day in the high 16 bits, and hour, minute and
  // halved seconds in the low 16. This one gives 2024-02-29 13:05:58.
  f.timeStamp = (uint32_t(((2024 - 1980) << 9) | (2 << 5) | 29) << 16) | (13 << 11) | (5 << 5) | (58 / 2);
  dir.Write("a.arj", ArchiveBuilder()
                         .MainHeader()
                         .Stored("SETUP.EXE", {1, 2, 3})
                         .Entry(f, fixture::ToBytes("hi"))
                         .End()
                         .bytes());
  auto r = RunTool("list " + Quote(dir.path() + "/a.arj"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("SETUP.EXE"), std::string::npos);
  EXPECT_NE(r.out.find("README.TXT"), std::string::npos);
  EXPECT_NE(r.out.find("2024-02-29 13:05:58"), std::string::npos) << r.out;
  // The total adds the sizes, 3 + 2 = 5 bytes.
  EXPECT_NE(r.out.find("2 files, 5 bytes"), std::string::npos) << r.out;
}

TEST(SfxList, ADamagedArchiveEndsWithTheInstallersMessage) {
  harness::ScratchDir dir;
  fixture::HeaderFields f;
  // A header CRC of zero does not match this header, so reading stops with the installer's message
  // on standard error and exit code 1.
  f.headerCrc = 0;
  dir.Write("bad.arj", ArchiveBuilder().MainHeader().Entry(f, {}).End().bytes());
  auto r = RunTool("list " + Quote(dir.path() + "/bad.arj"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Header CRC error!"), std::string::npos) << r.err;
}

// Packs the fields without checking them, so out-of-range values reach the stamp. Example:
// 2024-02-29 13:05:58 gives 44 << 9 | 2 << 5 | 29 = 0x585D in the high half and 13 << 11 | 5 << 5
// | 29 = 0x68BD in the low half, so 0x585D68BD.
uint32_t Stamp(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
  return uint32_t(((year - 1980) << 9) | (month << 5) | day) << 16 | (hour << 11) | (minute << 5) |
         (second / 2);
}

// A stamp that names no day or time that exists is shown as invalid, with its bits.
TEST(SfxList, DatesThatAreNoDatesAreShownAsInvalid) {
  // Month 15 gives 0x5800 | 0x1E0 | 1 = 0x59E1 and hour 12 gives 0x6000, shown as 59E16000. Second
  // 62 becomes 31, so the last field is 0x1F.
  struct {
    uint32_t stamp;
    const char* shown;
  } cases[] = {
      {Stamp(2024, 2, 29, 23, 59, 58), "2024-02-29 23:59:58"},
      {Stamp(2024, 15, 1, 12, 0, 0), "invalid (59E16000)"},
      {Stamp(2024, 3, 1, 31, 0, 0), "invalid (5861F800)"},
      {Stamp(2023, 2, 29, 0, 0, 0), "invalid (565D0000)"},
      {Stamp(2024, 3, 0, 0, 0, 0), "invalid (58600000)"},
      {Stamp(2024, 3, 1, 0, 60, 0), "invalid (58610780)"},
      {Stamp(2024, 3, 1, 0, 0, 62), "invalid (5861001F)"},
  };
  ArchiveBuilder archive;
  archive.MainHeader();
  for (auto& c : cases) {
    fixture::HeaderFields f;
    f.timeStamp = c.stamp;
    archive.Entry(f, {});
  }
  harness::ScratchDir dir;
  dir.Write("dates.arj", archive.End().bytes());
  auto r = RunTool("list " + Quote(dir.path() + "/dates.arj"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (auto& c : cases) EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.shown << "\n" << r.out;
}

TEST(SfxList, HostileNamesCannotDriveTheTerminal) {
  harness::ScratchDir dir;
  fixture::HeaderFields f;
  f.name = "EVIL\x1b[2J.TXT";
  dir.Write("e.arj", ArchiveBuilder().MainHeader().Entry(f, {}).End().bytes());
  auto r = RunTool("list " + Quote(dir.path() + "/e.arj"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  // The ESC byte is shown as \x1B and the rest of the name as it is.
  EXPECT_NE(r.out.find("EVIL\\x1B[2J.TXT"), std::string::npos) << r.out;
}

TEST(SfxList, UsageAndHelp) {
  // Exit code 2 is a usage error, 0 is help, and 1 is an input that cannot be read.
  struct {
    const char* args;
    int code;
  } cases[] = {{"", 2},
               {"list", 2},
               {"list a b", 2},
               {"--help", 0},
               {"list --help", 0},
               {"frobnicate", 2},
               {"list /nonexistent/file.exe", 1}};
  for (auto& c : cases) EXPECT_EQ(RunTool(c.args).exitCode, c.code) << c.args;
}

}  // namespace
