// sfx version, and where sfx finds its stub without --stub: beside itself, else where make
// install puts it, relative to its own directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using harness::CommandOutput;
using harness::Quote;
using harness::RunTool;

// The stub built by the Windows configuration, passed explicitly with --stub wherever the test
// does not exercise the search.
const std::string kStub = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";

// sha256sum prints the 64 hex digits first, then the file name; only the digits are kept.
std::string Sha256Sum(const std::string& path) {
  return CommandOutput("sha256sum " + Quote(path)).substr(0, 64);
}

// Only the first line counts; getline drops its newline. A missing file yields an empty string.
std::string VersionFile() {
  std::ifstream in(std::string(SFX_SOURCE_DIR) + "/VERSION");
  std::string version;
  std::getline(in, version);
  return version;
}

// Both spellings must print the very same three lines: version, stub path and stub digest.
TEST(SfxVersion, NamesTheVersionAndTheStubsPathAndDigest) {
  ASSERT_TRUE(fs::exists(kStub)) << "build the Windows configuration first (make windows)";
  for (const char* form : {"version", "--version"}) {
    auto r = RunTool(std::string(form) + " --stub " + Quote(kStub));
    EXPECT_EQ(r.exitCode, 0) << form << r.err;
    EXPECT_EQ(r.out, "sfx (Brantor Self-Extractor) " + VersionFile() + "\nstub: " + kStub +
                         "\nstub SHA-256: " + Sha256Sum(kStub) + "\n")
        << form;
  }
}

// Argument mistakes exit with 2 and stub problems with 1. Each case needs only its phrase
// somewhere in stderr; the stub with only a header must at least be named.
TEST(SfxVersion, RefusesWhatIsNotAUsableStub) {
  harness::ScratchDir dir;
  // Begins with "MZ" and nothing more, so a check of only the first bytes would not be enough to
  // reject it.
  dir.Write("notastub.exe", {'M', 'Z', 0, 0});
  struct {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"version --stub " + Quote(dir.path() + "/missing.exe"), 1, "cannot read the stub"},
      {"version --stub " + Quote(dir.path()), 1, "not a regular file"},
      {"version --stub " + Quote(dir.path() + "/notastub.exe"), 1, "notastub.exe"},
      {"version --frobnicate", 2, "unexpected argument"},
      {"version --stub", 2, "unexpected argument"},
  };
  for (const auto& c : cases) {
    auto r = RunTool(c.args);
    EXPECT_EQ(r.exitCode, c.code) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

// An installed tree (PREFIX/bin/sfx, PREFIX/share/brantor-sfx/sfxstub.exe) and a release
// archive's folder (sfx beside sfxstub.exe), each with a copy of the built sfx.
TEST(SfxVersion, FindsTheStubBesideItselfThenWhereInstalled) {
  ASSERT_TRUE(fs::exists(kStub)) << "build the Windows configuration first (make windows)";
  harness::ScratchDir dir;
  const std::string prefix = dir.path() + "/prefix", bin = prefix + "/bin";
  const std::string installed = prefix + "/share/brantor-sfx/sfxstub.exe", beside = bin + "/sfxstub.exe";
  fs::create_directories(bin);
  fs::copy_file(SFX_TOOL_PATH, bin + "/sfx");
  // Merges stderr into the output and appends "exit N", so one string carries both the message and
  // the status.
  auto version = [&] { return CommandOutput(Quote(bin + "/sfx") + " version 2>&1; echo \"exit $?\""); };

  // With neither stub present, both searched paths are named in search order, beside first.
  std::string none = version();
  EXPECT_NE(none.find("no installer stub: looked for " + beside + " and " + installed), std::string::npos)
      << none;
  EXPECT_NE(none.find("exit 1"), std::string::npos) << none;

  fs::create_directories(fs::path(installed).parent_path());
  // Only the installed copy exists so far, found relative to the copied sfx's own directory.
  fs::copy_file(kStub, installed);
  std::string found = version();
  EXPECT_NE(found.find("stub: " + installed + "\n"), std::string::npos) << found;
  EXPECT_NE(found.find("exit 0"), std::string::npos) << found;

  // sfx pack takes that stub without being told.
  fs::create_directories(dir.path() + "/product");
  harness::ScratchDir::WriteFile(dir.path() + "/product/SETUP.EXE", harness::WindowsProgram({1, 2, 3}));
  // pack without --stub must also find that stub and succeed.
  std::string pack = CommandOutput(Quote(bin + "/sfx") + " pack " + Quote(dir.path() + "/product") + " -o " +
                                   Quote(dir.path() + "/P.EXE") + " --quiet 2>&1; echo \"exit $?\"");
  EXPECT_NE(pack.find("exit 0"), std::string::npos) << pack;

  // One beside sfx comes first.
  fs::copy_file(kStub, beside);
  // With both copies present, the one beside sfx wins.
  std::string first = version();
  EXPECT_NE(first.find("stub: " + beside + "\n"), std::string::npos) << first;
}

}  // namespace
