/*
 * Tests the clean-up that ends a run. CleanupAndExit deletes each name recorded in ExtractedList
 * from the work directory, then removes the directory; FatalError shows its text first and then
 * does the same. Each test gets a fresh PELOX$ directory, registered with the harness and made
 * current, so the relative names resolve there. harness::RunUntilExit returns the process's exit
 * code.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/fatal.h"
#include "common/state.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// Puts `names` into ExtractedList as the dialog records them.
void Record(const std::vector<std::string>& names) {
  // Names are packed end to end, each with its NUL. For A.DLL, "", B.TXT, ExtractedUsed ends at 6
  // + 1 + 6 = 13, and the empty name takes one byte.
  ExtractedList = (char*)GlobalAlloc(GMEM_FIXED, ExtractedListBytes);
  ExtractedCapacity = ExtractedListBytes;
  ExtractedUsed = 0;
  for (const std::string& n : names) {
    lstrcpyA(ExtractedList + ExtractedUsed, n.c_str());
    ExtractedUsed += lstrlenA(n.c_str()) + 1;
  }
}

class Cleanup : public testing::Test {
 protected:
  void SetUp() override {
    harness::Install();
    work = fs::path(scratch.path()) / "PELOX$";
    fs::create_directory(work);
    harness::SetWorkDir(work.string());
    fs::current_path(work);
  }
  harness::ScratchDir scratch;
  fs::path work;
};

TEST_F(Cleanup, DeletesEveryRecordedNameAndRemovesTheDirectory) {
  for (const char* n : {"A.DLL", "B.TXT", "SETUP.EXE"})
    harness::ScratchDir::WriteFile((work / n).string(), {1});
  Record({"A.DLL", "", "B.TXT", "A.DLL", "SETUP.EXE"});  // a name twice, an empty name
  // The code given to CleanupAndExit comes back as the exit code. No box is shown, even for the
  // duplicate and empty names.
  EXPECT_EQ(harness::RunUntilExit([] { CleanupAndExit(1); }), 1u);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(harness::Boxes().empty());
}

TEST_F(Cleanup, AFileLeftBehindKeepsTheDirectory) {
  harness::ScratchDir::WriteFile((work / "A.DLL").string(), {1});
  harness::ScratchDir::WriteFile((work / "LOG.TXT").string(), {1});
  Record({"A.DLL"});
  // LOG.TXT was never recorded, so it survives and keeps the directory in place.
  EXPECT_EQ(harness::RunUntilExit([] { CleanupAndExit(1); }), 1u);
  EXPECT_FALSE(fs::exists(work / "A.DLL"));
  EXPECT_TRUE(fs::exists(work / "LOG.TXT"));
  EXPECT_TRUE(harness::Sleeps().empty());  // a directory that holds files is not waited for
}

TEST_F(Cleanup, WithoutAListOnlyTheDirectoryGoes) {
  // Nothing is recorded here, yet the empty directory is still removed.
  EXPECT_EQ(harness::RunUntilExit([] { CleanupAndExit(0); }), 0u);
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(Cleanup, FatalErrorShowsItsTextThenCleansUp) {
  harness::ScratchDir::WriteFile((work / "A.DLL").string(), {1});
  Record({"A.DLL"});
  EXPECT_EQ(harness::RunUntilExit([] { FatalError("Can't write file. Disk full?", ""); }), 1u);
  ASSERT_EQ(harness::Boxes().size(), 1u);
  EXPECT_EQ(harness::Boxes()[0].text, "Can't write file. Disk full?");
  EXPECT_EQ(harness::Boxes()[0].owner, nullptr);
  EXPECT_FALSE(harness::Boxes()[0].caption.has_value());
  EXPECT_EQ(harness::Boxes()[0].type, MB_ICONERROR);
  EXPECT_FALSE(fs::exists(work));
}

// EXPECT_EXIT runs the call in a child process, so the real exit leaves the test run going.
TEST(FatalErrorProcess, EndsTheRealProcessWithCodeOne) {
  // Without the test hooks the process really ends: exit code 1 after the message.
  EXPECT_EXIT(FatalError("Bad header", ""), testing::ExitedWithCode(1), "");
}

}  // namespace
