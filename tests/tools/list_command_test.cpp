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
  EXPECT_NE(r.out.find("2 files, 5 bytes"), std::string::npos) << r.out;
}

TEST(SfxList, ADamagedArchiveEndsWithTheInstallersMessage) {
  harness::ScratchDir dir;
  fixture::HeaderFields f;
  f.headerCrc = 0;
  dir.Write("bad.arj", ArchiveBuilder().MainHeader().Entry(f, {}).End().bytes());
  auto r = RunTool("list " + Quote(dir.path() + "/bad.arj"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Header CRC error!"), std::string::npos) << r.err;
}

TEST(SfxList, HostileNamesCannotDriveTheTerminal) {
  harness::ScratchDir dir;
  fixture::HeaderFields f;
  f.name = "EVIL\x1b[2J.TXT";
  dir.Write("e.arj", ArchiveBuilder().MainHeader().Entry(f, {}).End().bytes());
  auto r = RunTool("list " + Quote(dir.path() + "/e.arj"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.out.find("EVIL\\x1B[2J.TXT"), std::string::npos) << r.out;
}

TEST(SfxList, UsageAndHelp) {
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
