#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "pack/dos_time.h"
#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using harness::Quote;
using harness::RunTool;
using Bytes = std::vector<uint8_t>;

std::string Stub() {
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
  if (!fs::exists(path))
    ADD_FAILURE() << path << " is missing: build the Windows configuration first (make windows)";
  return path;
}

Bytes Pseudo(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng() % 7 == 0 ? rng() : 'a' + rng() % 4);  // compressible, not trivial
  return b;
}

class Pack : public testing::Test {
 protected:
  void SetUp() override {
    src = dir.path() + "/src";
    fs::create_directory(src);
  }
  void Put(const std::string& name, const Bytes& bytes) {
    harness::ScratchDir::WriteFile(src + "/" + name, bytes);
  }
  void PutProduct() {
    Put("SETUP.EXE", Pseudo(30000, 1));
    Put("README.TXT", Bytes(5000, 'r'));
    Put("RANDOM.BIN", [] {
      std::mt19937 rng(9);
      Bytes b(20000);
      for (auto& x : b) x = uint8_t(rng());
      return b;
    }());
    Put("EMPTY.DAT", {});
  }
  harness::ToolResult PackTo(const std::string& package, const std::string& extra = "") {
    return RunTool("pack " + Quote(src) + " -o " + Quote(package) + " --stub " + Quote(Stub()) + " --quiet " +
                   extra);
  }
  harness::ScratchDir dir;
  std::string src;
};

TEST_F(Pack, EveryMethodRoundTripsThroughTestAndExtract) {
  PutProduct();
  for (const char* method : {"0", "1", "2", "3"}) {
    std::string package = dir.path() + "/p" + method + ".exe";
    auto r = PackTo(package, std::string("--method ") + method);
    ASSERT_EQ(r.exitCode, 0) << method << r.err;
    auto t = RunTool("test " + Quote(package));
    EXPECT_EQ(t.exitCode, 0) << method << t.out << t.err;
    EXPECT_NE(t.out.find("integrity: passed"), std::string::npos) << t.out;
    std::string out = dir.path() + "/out" + method;
    auto x = RunTool("extract " + Quote(package) + " -C " + Quote(out));
    ASSERT_EQ(x.exitCode, 0) << x.err;
    for (const char* name : {"SETUP.EXE", "README.TXT", "RANDOM.BIN", "EMPTY.DAT"})
      EXPECT_EQ(harness::ReadFileBytes(out + "/" + name), harness::ReadFileBytes(src + "/" + name))
          << method << name;
  }
  // Compressed, not stored: the compressible files shrink the package.
  EXPECT_LT(fs::file_size(dir.path() + "/p1.exe") + 20000, fs::file_size(dir.path() + "/p0.exe"));
}

TEST_F(Pack, IncompressibleFilesAreStored) {
  PutProduct();
  std::string package = dir.path() + "/p.exe";
  ASSERT_EQ(PackTo(package).exitCode, 0);
  auto l = RunTool("list " + Quote(package));
  ASSERT_EQ(l.exitCode, 0);
  size_t at = l.out.find("RANDOM.BIN");
  ASSERT_NE(at, std::string::npos);
  std::string line = l.out.substr(at, l.out.find('\n', at) - at);
  EXPECT_NE(line.find(" 20000      20000      0 "), std::string::npos) << line;
}

TEST_F(Pack, SamePackageFromTheSameInputs) {
  PutProduct();
  for (const auto& e : fs::directory_iterator(src))
    fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::string a = dir.path() + "/a.exe", b = dir.path() + "/b.exe";
  ASSERT_EQ(
      RunTool("pack " + Quote(src) + " -o " + Quote(a) + " --stub " + Quote(Stub()) + " --quiet").exitCode,
      0);
  ASSERT_EQ(
      RunTool("pack " + Quote(src) + " -o " + Quote(b) + " --stub " + Quote(Stub()) + " --quiet").exitCode,
      0);
  EXPECT_EQ(harness::ReadFileBytes(a), harness::ReadFileBytes(b));
  // SOURCE_DATE_EPOCH caps the times: touching the files then changes nothing.
  std::string c = dir.path() + "/c.exe", d = dir.path() + "/d.exe";
  setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
  ASSERT_EQ(PackTo(c).exitCode, 0);
  for (const auto& e : fs::directory_iterator(src))
    fs::last_write_time(e.path(), fs::file_time_type::clock::now());
  ASSERT_EQ(PackTo(d).exitCode, 0);
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(harness::ReadFileBytes(c), harness::ReadFileBytes(d));
}

TEST_F(Pack, AnyChangedByteFailsTheTest) {
  PutProduct();
  std::string package = dir.path() + "/p.exe";
  ASSERT_EQ(PackTo(package).exitCode, 0);
  Bytes good = harness::ReadFileBytes(package);
  std::mt19937 rng(4);
  for (int trial = 0; trial < 12; ++trial) {
    Bytes bad = good;
    size_t at = trial == 0 ? 0 : trial == 1 ? bad.size() - 1 : rng() % bad.size();
    bad[at] ^= uint8_t(1 + rng() % 255);
    harness::ScratchDir::WriteFile(dir.path() + "/bad.exe", bad);
    auto t = RunTool("test " + Quote(dir.path() + "/bad.exe"));
    EXPECT_EQ(t.exitCode, 1) << "byte " << at;
    EXPECT_NE(t.err.find("FAILED"), std::string::npos) << "byte " << at;
  }
}

TEST_F(Pack, RefusesWhatTheInstallerCouldNotReproduce) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool subdirectory;
    const char* reason;
  } cases[] = {
      {"no SETUP.EXE", {"A.TXT"}, false, "SETUP.EXE: missing"},
      {"a subdirectory", {"SETUP.EXE"}, true, "SUB: is a directory"},
      {"names differing in case", {"SETUP.EXE", "a.txt", "A.TXT"}, false, "only in case"},
      {"a trailing dot", {"SETUP.EXE", "x."}, false, "x.: is not a plain Windows file name"},
      {"a device name", {"SETUP.EXE", "aux.txt"}, false, "aux.txt: is not a plain Windows file name"},
      {"a colon", {"SETUP.EXE", "a:b"}, false, "a:b: is not a plain Windows file name"},
      {"a backslash", {"SETUP.EXE", "a\\b"}, false, "a\\b: is not a plain Windows file name"},
      {"bytes above ASCII", {"SETUP.EXE", "caf\xC3\xA9.txt"}, false, "outside ASCII"},
      {"a very long name", {"SETUP.EXE", std::string(176, 'n')}, false, "longer than 175"},
  };
  for (const Case& c : cases) {
    fs::remove_all(src);
    fs::create_directory(src);
    for (const std::string& f : c.files) Put(f, {1});
    if (c.subdirectory) fs::create_directory(src + "/SUB");
    std::string package = dir.path() + "/refused.exe";
    auto r = PackTo(package);
    EXPECT_EQ(r.exitCode, 2) << c.what;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(package)) << c.what;
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"src"});  // no temporary left either
}

TEST_F(Pack, WarnsWhatTheProgressBarWillShow) {
  PutProduct();
  auto r = PackTo(dir.path() + "/p.exe");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(
      r.err.find("warning: 4 files; the installer's progress bar counts to 111 files, so it will rise to 2%"),
      std::string::npos)
      << r.err;
  fs::remove_all(src);
  fs::create_directory(src);
  for (int i = 0; i < 111; ++i) Put("F" + std::to_string(i), {uint8_t(i)});
  Put("SETUP.EXE", {1});
  r = PackTo(dir.path() + "/q.exe");
  EXPECT_NE(r.err.find("112 files"), std::string::npos) << r.err;
  fs::remove(src + "/F0");
  r = PackTo(dir.path() + "/r.exe");
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(Pack, MakesThePackagesFolderAndExplainsAFailedWrite) {
  PutProduct();
  ASSERT_EQ(PackTo(dir.path() + "/new/folder/p.exe").exitCode, 0);
  EXPECT_TRUE(fs::exists(dir.path() + "/new/folder/p.exe"));
  harness::ScratchDir::WriteFile(dir.path() + "/file", {1});
  auto r = PackTo(dir.path() + "/file/p.exe");  // a folder that is a file
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Not a directory"), std::string::npos) << r.err;
}

TEST(PackUsage, ArgumentsAndFailures) {
  struct {
    std::string args;
    int code;
  } cases[] = {{"pack", 2},
               {"pack --help", 0},
               {"pack dir", 2},
               {"pack -o x.exe", 2},
               {"pack dir -o x.exe --method 4", 2},
               {"pack /nonexistent -o /tmp/x.exe", 2}};
  for (auto& c : cases) EXPECT_EQ(RunTool(c.args).exitCode, c.code) << c.args;
}

TEST(PackStub, AMissingStubIsAnIoError) {
  harness::ScratchDir dir;
  dir.Write("SETUP.EXE", {1});
  auto r = RunTool("pack " + Quote(dir.path()) + " -o " + Quote(dir.path() + "/x.exe") +
                   " --stub /nonexistent.exe");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot read the stub"), std::string::npos);
}

TEST(DosTimeStamp, RoundsOddSecondsUpAndClampsTheRange) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct {
    std::time_t t;
    uint32_t stamp;
  } cases[] = {
      {315532800, 0x00210000},     // 1980-01-01 00:00:00
      {315532801, 0x00210001},     // an odd second rounds up to 00:00:02
      {0, 0x00210000},             // 1970 is before DOS time begins
      {1709211958, 0x585D68BD},    // 2024-02-29 13:05:58
      {1709211959, 0x585D68C0},    // :59 rounds up to the next minute
      {4354819200LL, 0xFF9FBF7D},  // 2108-01-01: the last DOS time
  };
  for (auto& c : cases) EXPECT_EQ(pack::DosTimeStamp(c.t), c.stamp) << c.t;
}

}  // namespace
