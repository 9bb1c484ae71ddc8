// sfx pack run for real and interrupted: by a signal it was started to ignore, by one that
// ends it, and by the file size limit. Whatever ends it leaves neither a temporary file nor
// a folder it made; what was ignored when it started stays ignored.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using harness::Quote;

std::string Stub() {
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
  if (!fs::exists(path))
    ADD_FAILURE() << path << " is missing: build the Windows configuration first (make windows)";
  return path;
}

// A product whose packing takes long enough to be caught in the middle: 128 KiB that method 1
// works hard on (few distinct bytes, short repeats), one thread: a second or so, hundreds of
// times the polling's millisecond.
class PackSignals : public testing::Test {
 protected:
  void SetUp() override {
    src = dir.path() + "/src";
    fs::create_directory(src);
    std::mt19937 rng(5);
    Bytes body(4000);
    for (auto& b : body) b = uint8_t('a' + rng() % 3);
    harness::ScratchDir::WriteFile(src + "/SETUP.EXE", harness::WindowsProgram(body));
    Bytes big(128 << 10);
    for (size_t i = 0; i < big.size(); ++i)
      big[i] = uint8_t(i >= 64 && rng() % 4 ? big[i - 1 - rng() % 64] : rng() % 5);
    harness::ScratchDir::WriteFile(src + "/DATA.BIN", big);
  }
  std::string PackArguments(const std::string& package, const char* method = "1") {
    return "pack " + Quote(src) + " -o " + Quote(package) + " --stub " + Quote(Stub()) +
           " --quiet --jobs 1 --method " + method;
  }
  // Every name under the scratch folder but the product's.
  std::vector<std::string> Left() {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      if (e.path().string().rfind(src, 0) != 0) names.push_back(e.path().string().substr(dir.path().size()));
    std::sort(names.begin(), names.end());
    return names;
  }
  harness::ScratchDir dir;
  std::string src;
};

struct SignalCase {
  const char* name;
  int signal;
};
const SignalCase EndingSignals[] = {{"HUP", SIGHUP}, {"INT", SIGINT}, {"TERM", SIGTERM}};

TEST_F(PackSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  for (const SignalCase& c : EndingSignals) {
    SCOPED_TRACE(c.name);
    std::string package = dir.path() + "/out/" + c.name + ".exe";
    // As nohup, or a script's job started with &, leaves it.
    harness::ToolRun run(PackArguments(package), std::string("trap '' ") + c.name + ";");
    ASSERT_TRUE(run.AwaitName(dir.path() + "/out", ".tmp-")) << run.Wait().err;
    run.Signal(c.signal);
    auto r = run.Wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(harness::RunTool("test " + Quote(package)).exitCode, 0);
  }
  EXPECT_EQ(Left(), (std::vector<std::string>{"/out", "/out/HUP.exe", "/out/INT.exe", "/out/TERM.exe"}));
}

TEST_F(PackSignals, AnEndingSignalRemovesTheTemporaryFileAndTheFoldersMadeForIt) {
  fs::create_directory(dir.path() + "/kept");
  for (const SignalCase& c : EndingSignals) {
    SCOPED_TRACE(c.name);
    // Two folders made inside one that was there before.
    std::string folder = dir.path() + "/kept/new/deeper";
    harness::ToolRun run(PackArguments(folder + "/p.exe"));
    ASSERT_TRUE(run.AwaitName(folder, ".tmp-")) << run.Wait().err;
    run.Signal(c.signal);
    auto r = run.Wait();
    EXPECT_EQ(r.exitCode, 128 + c.signal) << r.err;
    EXPECT_EQ(Left(), std::vector<std::string>{"/kept"});
  }
}

// A folder made for the package that something else put a file into meanwhile stays, with
// the file; the empty one inside it goes.
TEST_F(PackSignals, AFolderMadeForThePackageStaysWhenItHoldsSomethingElse) {
  std::string folder = dir.path() + "/new/deeper";
  harness::ToolRun run(PackArguments(folder + "/p.exe"));
  ASSERT_TRUE(run.AwaitName(folder, ".tmp-")) << run.Wait().err;
  harness::ScratchDir::WriteFile(dir.path() + "/new/NOTE.TXT", {'n'});
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait().exitCode, 128 + SIGTERM);
  EXPECT_EQ(Left(), (std::vector<std::string>{"/new", "/new/NOTE.TXT"}));
}

TEST_F(PackSignals, TheFileSizeLimitIsAClearErrorThatLeavesNothing) {
  // 64 blocks of 512 bytes (the shell's unit): less than the stub and the archive, which is
  // stored, so that the limit is met at once.
  harness::ToolRun run(PackArguments(dir.path() + "/new/folder/p.exe", "0"), "ulimit -f 64;");
  auto r = run.Wait();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write " + dir.path() + "/new/folder/p.exe: File too large"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ulimit -f"), std::string::npos) << r.err;
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

}  // namespace
