/*
 * Runs the tool's extract and test commands end to end: each test builds an archive in its scratch
 * directory, runs the tool on it, and checks the exit code, the printed text and what is left on
 * disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using fixture::ArchiveBuilder;
using fixture::Bytes;
using fixture::ToBytes;
using harness::Quote;
using harness::RunTool;

// Each test gets its own scratch directory; Write returns the full path the tool is given.
class ToolOnArchives : public testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    dir.Write(name, bytes);
    return dir.path() + "/" + name;
  }
  harness::ScratchDir dir;
};

TEST_F(ToolOnArchives, ExtractRestoresTheFilesIntoTheDirectory) {
  std::string a = Write("a.arj", ArchiveBuilder()
                                     .MainHeader()
                                     .Stored("SETUP.EXE", {1, 2, 3})
                                     .Stored("B.TXT", ToBytes("bee"))
                                     .End()
                                     .bytes());
  // out is not created beforehand, so this also requires extract to make the target directory.
  auto r = RunTool("extract " + Quote(a) + " -C " + Quote(dir.path() + "/out"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(harness::ReadFileBytes(dir.path() + "/out/SETUP.EXE"), (Bytes{1, 2, 3}));
  EXPECT_EQ(harness::ReadFileBytes(dir.path() + "/out/B.TXT"), ToBytes("bee"));
  EXPECT_NE(r.out.find("2 files written"), std::string::npos) << r.out;
}

TEST_F(ToolOnArchives, ExtractAnswersTheOverwriteQuestionsAsTold) {
  std::string a = Write("a.arj", ArchiveBuilder().MainHeader().Stored("F.TXT", ToBytes("new")).End().bytes());
  struct {
    const char* flag;
    const char* content;
  } cases[] = {{"--yes", "new"}, {"--no", "old"}, {"", "old"}};  // no terminal: No
  for (auto& c : cases) {
    // create_directories does not fail when the directory exists, and the old content is rewritten
    // before each case.
    fs::create_directories(dir.path() + "/o");
    harness::ScratchDir::WriteFile(dir.path() + "/o/F.TXT", ToBytes("old"));
    auto r = RunTool("extract " + Quote(a) + " -C " + Quote(dir.path() + "/o") + " " + c.flag);
    EXPECT_EQ(r.exitCode, 0) << c.flag << r.err;
    EXPECT_EQ(harness::ReadFileBytes(dir.path() + "/o/F.TXT"), ToBytes(c.content)) << c.flag;
    EXPECT_NE(r.err.find("F.TXT exists, Overwrite?"), std::string::npos) << c.flag << r.err;
  }
}

TEST_F(ToolOnArchives, ExtractRefusesUnsafeNamesAndFailsForThem) {
  fixture::HeaderFields evil;
  evil.name = "../escape.txt";
  std::string a = Write(
      "a.arj", ArchiveBuilder().MainHeader().Entry(evil, ToBytes("x")).Stored("OK.TXT", {1}).End().bytes());
  auto r = RunTool("extract " + Quote(a) + " -C " + Quote(dir.path() + "/out"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir.path() + "/escape.txt"));
  EXPECT_TRUE(fs::exists(dir.path() + "/out/OK.TXT"));
  EXPECT_NE(r.err.find("Can't open ../escape.txt for writing."), std::string::npos) << r.err;
}

TEST_F(ToolOnArchives, TestReportsEachEntryAndLeavesNothing) {
  fixture::HeaderFields bad;
  bad.name = "BAD.BIN";
  // 5 does not match the CRC of the entry's data, so the check fails.
  bad.fileCrc = 5;
  fixture::HeaderFields secret;
  secret.name = "SECRET.BIN";
  // Flags 1 is what the tool reports as encrypted.
  secret.flags = 1;
  std::string a = Write(
      "a.arj",
      ArchiveBuilder().MainHeader().Stored("GOOD.BIN", {1}).Entry(bad, {2}).Entry(secret, {3}).End().bytes());
  std::string here = fs::current_path();
  auto r = RunTool("test " + Quote(a));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("no trailer"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok         GOOD.BIN"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CRC ERROR  BAD.BIN"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skipped    SECRET.BIN (encrypted)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 entries: 1 ok, 2 failed"), std::string::npos) << r.out;
  // Testing must write nothing: the directory holds only the archive.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"a.arj"});
}

TEST_F(ToolOnArchives, TestPassesAnIntactArchive) {
  std::string a =
      Write("a.arj", ArchiveBuilder().MainHeader().Stored("A", {1}).Stored("A", {2}).End().bytes());
  auto r = RunTool("test " + Quote(a));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST_F(ToolOnArchives, TestOfADamagedArchiveEndsWithTheInstallersMessage) {
  // Without End(), cutting 10 bytes takes them from the entry's 300 data bytes, so the read runs
  // out inside the entry.
  Bytes archive = ArchiveBuilder().MainHeader().Stored("CUT.BIN", Bytes(300, 1)).bytes();
  archive.resize(archive.size() - 10);
  std::string a = Write("cut.arj", archive);
  auto r = RunTool("test " + Quote(a));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can't read file or unexpected end of file"), std::string::npos) << r.err;
}

TEST(ToolUsage, ExtractAndTest) {
  struct {
    const char* args;
    int code;
  } cases[] = {{"extract", 2}, {"extract --help", 0}, {"extract a b", 2}, {"extract --bogus x", 2},
               {"test", 2},    {"test --help", 0},    {"test a b", 2},    {"test /nonexistent.arj", 1}};
  for (auto& c : cases) EXPECT_EQ(RunTool(c.args).exitCode, c.code) << c.args;
}

}  // namespace
