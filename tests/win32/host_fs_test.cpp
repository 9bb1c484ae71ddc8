// The host layer's promises on Linux; sfx.exe's Wine runs hold its Windows side to the same
// ones through the packages and refusals they compare.
#include "win32/host_fs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "tests/support/harness.h"

namespace {

class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    const char* before = std::getenv("TZ");
    if (before) previous_ = before;
    had_ = before != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (had_)
      setenv("TZ", previous_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string previous_;
  bool had_ = false;
};

// Moments on both sides of daylight saving time and the local clock they read in Stockholm.
struct ZoneCase {
  int64_t moment;
  int year, month, day, hour, minute, second;
};
const ZoneCase StockholmCases[] = {
    {1705314031, 2024, 1, 15, 11, 20, 31},  // 2024-01-15 10:20:31 UTC, winter time +1
    {1721087999, 2024, 7, 16, 1, 59, 59},   // 2024-07-15 23:59:59 UTC, summer time +2
    {1711846800, 2024, 3, 31, 3, 0, 0},     // the first second of summer time
    {1730000400, 2024, 10, 27, 4, 40, 0},   // after the clocks went back
};

TEST(HostFs, LocalTimeFollowsTheZonesRulesBothWays) {
  LocalZone zone("Europe/Stockholm");
  for (const ZoneCase& c : StockholmCases) {
    std::tm local{};
    ASSERT_TRUE(hostfs::LocalTime(c.moment, &local)) << c.moment;
    EXPECT_EQ(local.tm_year + 1900, c.year) << c.moment;
    EXPECT_EQ(local.tm_mon + 1, c.month) << c.moment;
    EXPECT_EQ(local.tm_mday, c.day) << c.moment;
    EXPECT_EQ(local.tm_hour, c.hour) << c.moment;
    EXPECT_EQ(local.tm_min, c.minute) << c.moment;
    EXPECT_EQ(local.tm_sec, c.second) << c.moment;
    // The wall clock's reading as seconds from its own 1970-01-01 00:00, back to the moment.
    std::tm wall = local;
    int64_t wallSeconds = int64_t(timegm(&wall)), moment = 0;
    ASSERT_TRUE(hostfs::MomentOfLocalTime(wallSeconds, &moment)) << c.moment;
    EXPECT_EQ(moment, c.moment);
  }
}

TEST(HostFs, NoFollowRefusesALinkThatStatusOfNamesAsOne) {
  harness::ScratchDir dir;
  dir.Write("target", {'t'});
  ASSERT_EQ(symlink("target", "link"), 0);
  hostfs::Status status;
  ASSERT_EQ(hostfs::StatusOf("link", false, &status), 0);
  EXPECT_EQ(status.kind, hostfs::Kind::Link);
  ASSERT_EQ(hostfs::StatusOf("link", true, &status), 0);
  EXPECT_EQ(status.kind, hostfs::Kind::Regular);
  EXPECT_EQ(status.size, 1u);

  errno = 0;
  EXPECT_EQ(hostfs::Open("link", hostfs::ForRead | hostfs::NoFollow), -1);
  EXPECT_EQ(errno, ELOOP);
  int fd = hostfs::Open("link", hostfs::ForRead);
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(hostfs::Read(fd, &byte, 1), 1);
  EXPECT_EQ(byte, 't');
  hostfs::Close(fd);
}

TEST(HostFs, ExclusiveCreateMeetsNothingAlreadyThere) {
  harness::ScratchDir dir;
  dir.Write("file", {'f'});
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  for (const char* name : {"file", "dangling"}) {
    errno = 0;
    EXPECT_EQ(hostfs::Open(name, hostfs::ForWrite | hostfs::Create | hostfs::Exclusive | hostfs::NoFollow),
              -1)
        << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(dir.Read("file"), std::vector<uint8_t>{'f'});
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"dangling", "file"}));
}

TEST(HostFs, RenameReplacesTheTargetWhole) {
  harness::ScratchDir dir;
  dir.Write("new", {'n', 'e', 'w'});
  dir.Write("old", {'o'});
  ASSERT_EQ(hostfs::Rename("new", "old"), 0);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"old"});
  EXPECT_EQ(dir.Read("old"), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

TEST(HostFs, ListDirectoryGivesTheNamesWithoutDots) {
  harness::ScratchDir dir;
  dir.Write("a", {});
  dir.Write("B.TXT", {});
  ASSERT_EQ(hostfs::MakeDirectory("sub"), 0);
  std::vector<std::string> names;
  ASSERT_EQ(hostfs::ListDirectory(".", &names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a", "sub"}));
  errno = 0;
  EXPECT_EQ(hostfs::ListDirectory("missing", &names), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(HostFs, MakeDirectoriesMakesEveryMissingFolderAndNoFile) {
  harness::ScratchDir dir;
  EXPECT_EQ(hostfs::MakeDirectories("a/b/c/"), 0);
  hostfs::Status status;
  ASSERT_EQ(hostfs::StatusOf("a/b/c", true, &status), 0);
  EXPECT_EQ(status.kind, hostfs::Kind::Directory);
  EXPECT_EQ(hostfs::MakeDirectories("a/b"), 0);  // already there
  dir.Write("file", {'f'});
  errno = 0;
  EXPECT_EQ(hostfs::MakeDirectories("file"), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(hostfs::MakeDirectories("file/below"), -1);
  EXPECT_EQ(dir.Read("file"), std::vector<uint8_t>{'f'});
}

TEST(HostFs, MakeDirectoriesReportsTheFoldersItMadeOutermostFirst) {
  harness::ScratchDir dir;
  ASSERT_EQ(hostfs::MakeDirectory("there"), 0);
  std::vector<std::string> made;
  auto note = [&](const std::string& folder) { made.push_back(folder); };
  ASSERT_EQ(hostfs::MakeDirectories("there/a/b/", note), 0);
  EXPECT_EQ(made, (std::vector<std::string>{"there/a", "there/a/b"}));
  // A ".." after a missing folder: each made one is still named by a prefix of the path.
  made.clear();
  ASSERT_EQ(hostfs::MakeDirectories("there/c/../d", note), 0);
  EXPECT_EQ(made, (std::vector<std::string>{"there/c", "there/c/../d"}));
  made.clear();
  ASSERT_EQ(hostfs::MakeDirectories("there/a/b", note), 0);
  EXPECT_TRUE(made.empty());
}

// The file's own name: what the package's name rules look at and where its folder ends.
TEST(HostFs, NameStartIsAfterTheLastSeparator) {
  const std::pair<const char*, size_t> cases[] = {{"p.exe", 0}, {"out/p.exe", 4}, {"/p.exe", 1},
                                                  {"a/b/", 4},  {"a\\b.exe", 0},  {"C:p.exe", 0}};
  for (const auto& [path, at] : cases) EXPECT_EQ(hostfs::NameStart(path), at) << path;
}

bool Same(const hostfs::Status& a, const hostfs::Status& b) {
  return hostfs::SameFile(a, b);
}

hostfs::Status StatusOf(const std::string& path) {
  hostfs::Status status;
  EXPECT_EQ(hostfs::StatusOf(path, true, &status), 0) << path;
  return status;
}

// Where a folder really is, however it is named: through links, "..", "." and doubled
// separators the chain is that of the folder the names lead to, up to the root.
TEST(HostFs, DirectoryChainFollowsTheFoldersNotTheirNames) {
  harness::ScratchDir dir;
  ASSERT_EQ(hostfs::MakeDirectories("a/b/c"), 0);
  ASSERT_EQ(symlink("a/b/c", "toc"), 0);
  ASSERT_EQ(symlink("../..", "a/b/c/up"), 0);
  std::vector<hostfs::Status> expected;
  for (const char* folder : {"a/b/c", "a/b", "a", "."}) expected.push_back(StatusOf(folder));
  for (const char* spelling : {"a/b/c", "toc", "./a//b/./c/", "a/b/../b/c", "toc/up/b/c", "a/b/c/up/b/c"}) {
    SCOPED_TRACE(spelling);
    std::vector<hostfs::Status> chain;
    ASSERT_EQ(hostfs::DirectoryChain(spelling, &chain), 0);
    ASSERT_GT(chain.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), chain.begin(), Same));
    EXPECT_TRUE(Same(chain.back(), StatusOf("/")));
  }
  // "toc/up" is "a", reached through c: its chain is a's, not toc's or c's.
  std::vector<hostfs::Status> chain;
  ASSERT_EQ(hostfs::DirectoryChain("toc/up", &chain), 0);
  EXPECT_TRUE(Same(chain[0], StatusOf("a")));
  EXPECT_TRUE(Same(chain[1], StatusOf(".")));

  errno = 0;
  EXPECT_EQ(hostfs::DirectoryChain("missing", &chain), -1);
  EXPECT_EQ(errno, ENOENT);
  dir.Write("file", {'f'});
  errno = 0;
  EXPECT_EQ(hostfs::DirectoryChain("file", &chain), -1);
  EXPECT_EQ(errno, ENOTDIR);

  // The folders that hold an open file, its own first.
  dir.Write("a/b/c/held", {'h'});
  int fd = hostfs::Open("toc/held", hostfs::ForRead);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(hostfs::HoldingDirectories(fd, "toc/held", &chain), 0);
  hostfs::Close(fd);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), chain.begin(), Same));
}

}  // namespace
