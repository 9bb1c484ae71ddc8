#include "shell/installer_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/state.h"
#include "tests/shell/stub_world.h"

namespace {

namespace fs = std::filesystem;
namespace dlg = host::dialog;
using world::Bytes;
using world::CallsNamed;

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class InstallerRun : public testing::Test {
 protected:
  void SetUp() override {
    world::Install();
    temp_ = fs::path(dir_.path()) / "TEMP";
    fs::create_directory(temp_);
    // Windows reports the temporary directory with a closing backslash.
    host::SetTempPath(temp_.string() + "\\");
  }
  void TearDown() override {
    host::SetTempPath(std::nullopt);
    host::SetProcessHook(nullptr);
    dlg::SetCreationFails(false);
  }

  // The package on disk and as the running module, as a user would start it.
  void UsePackage(const Bytes& file, const std::string& name = "PKG.EXE") {
    path_ = dir_.path() + "/" + name;
    dir_.Write(name, file);
    harness::UsePayload(file, path_);
    world::Install();
    module_ = ModuleInstance;
    ModuleInstance = 0;  // the run sets it
  }

  // RunInstaller's result when it returned, or the exit code it ended with.
  struct Outcome {
    std::optional<int> returned;
    std::optional<UINT> exited;
  };
  Outcome Run() {
    Outcome o;
    try {
      o.returned = RunInstaller(module_);
    } catch (const harness::ProcessExit& e) {
      o.exited = e.code;
    }
    fs::current_path(dir_.path());  // the clean-up's "C:\" does not exist here
    return o;
  }

  fs::path WorkPath() const { return temp_ / "PELOX$"; }

  harness::ScratchDir dir_;
  fs::path temp_;
  std::string path_;
  HMODULE module_ = nullptr;
};

Bytes Product() {
  return world::Sealed(world::ArchiveOf({"README.TXT", "SETUP.EXE"}));
}

TEST_F(InstallerRun, DeclinedRunCreatesNothing) {
  UsePackage(Product());
  world::Answers() = {IDNO};
  Outcome o = Run();
  EXPECT_EQ(o.returned, 0);

  auto boxes = CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].window, nullptr);
  EXPECT_EQ(boxes[0].a, MB_YESNO);
  EXPECT_EQ(
      boxes[0].text,
      "Du \xE4r p\xE5 v\xE4g att installera Pelox 1.52, Kvorlan f\xF6r Windows,\nsvensk standardversion.\n\n"
      "Vill du forts\xE4tta?\n[caption] Brantor Self-Extractor");
  // The Swedish letters are single Windows-1252 bytes: ä å ä ö ä, nothing else above 0x7F.
  std::vector<uint8_t> high;
  for (unsigned char ch : boxes[0].text)
    if (ch >= 0x80) high.push_back(ch);
  EXPECT_EQ(high, (std::vector<uint8_t>{0xE4, 0xE5, 0xE4, 0xF6, 0xE4}));

  EXPECT_EQ(PackageFile, nullptr);
  EXPECT_TRUE(CallsNamed("DialogBoxParamA").empty());
  EXPECT_TRUE(Listing(temp_).empty());
}

TEST_F(InstallerRun, OwnFileThatCannotBeOpenedIsReportedWithItsPath) {
  // A short name, and one as long as a path can be: the message holds either in full.
  for (size_t length : {size_t(0), size_t(259)}) {
    SCOPED_TRACE(length);
    ASSERT_EXIT(
        {
          std::string name = "MISSING.EXE";
          size_t prefix = dir_.path().size() + 1;
          if (length) name = std::string(length - prefix - 4, 'm') + ".EXE";
          UsePackage(Product(), name);
          fs::remove(path_);
          if (length && path_.size() != length) std::exit(2);
          world::Answers() = {IDYES};
          Outcome o = Run();
          auto boxes = CallsNamed("MessageBoxA");
          bool ok = o.returned == 0 && boxes.size() == 2 && boxes[1].window == nullptr &&
                    boxes[1].a == MB_ICONERROR &&
                    boxes[1].text == "Cannot open '" + path_ +
                                         "' for reading. Try changing the filename\n[caption] Complex "
                                         "filename or access denied" &&
                    CallsNamed("DialogBoxParamA").empty() && Listing(temp_).empty();
          std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(InstallerRun, WorkDirectoryGetsExactlyOneBackslashAndFitsTheCurrentDirectoryLimit) {
  // Windows keeps a current directory to MAX_PATH - 2 characters: 258 with the name.
  auto path = [](size_t n, bool backslash) {
    std::string p = "C:\\";
    p += std::string(n - p.size() - (backslash ? 1 : 0), 'a');
    return backslash ? p + "\\" : p;
  };
  struct Case {
    std::string temp;  // "" : GetTempPathA fails
    std::optional<std::string> workDir;
  };
  for (const Case& c : {
           Case{"C:\\TEMP\\", "C:\\TEMP\\PELOX$"}, Case{"C:\\TEMP", "C:\\TEMP\\PELOX$"},
           Case{"", "C:\\PELOX$"}, Case{path(252, true), path(252, true) + "PELOX$"},
           Case{path(253, true), std::nullopt}, Case{path(251, false), path(251, false) + "\\PELOX$"},
           Case{path(252, false), std::nullopt}, Case{path(259, true), std::nullopt},
           Case{path(300, true), std::nullopt},  // GetTempPathA reports the size it needs
       }) {
    SCOPED_TRACE(c.temp);
    host::SetTempPath(c.temp);
    lstrcpyA(WorkDir, "untouched");
    bool built = BuildWorkDirPath();
    EXPECT_EQ(built, c.workDir.has_value());
    if (c.workDir) {
      EXPECT_EQ(std::string(WorkDir), *c.workDir);
      EXPECT_LE(lstrlenA(WorkDir), 258);
    }
  }
}

TEST_F(InstallerRun, OverLongTemporaryPathIsRefusedBeforeAnythingIsCreated) {
  UsePackage(Product());
  std::string deep = temp_.string() + "/";
  deep += std::string(253 - deep.size() - 1, 'd') + "\\";
  ASSERT_EQ(deep.size(), 253u);
  host::SetTempPath(deep);
  world::Answers() = {IDYES};
  Outcome o = Run();
  EXPECT_EQ(o.returned, 1);
  auto boxes = CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "The path of the temporary folder is too long. Setup cannot continue.");
  EXPECT_EQ(boxes[1].a, MB_ICONERROR);
  EXPECT_EQ(boxes[1].window, nullptr);
  EXPECT_TRUE(CallsNamed("DialogBoxParamA").empty());
  EXPECT_TRUE(Listing(temp_).empty());
}

struct SetupSeen {
  std::vector<std::string> files;
  std::string cwd;
};
SetupSeen seen;

host::ProcessOutcome RunsForTwoQueries(const host::ProcessStart& start) {
  seen.files = Listing(start.directory);
  seen.cwd = fs::current_path().string();
  return {true, 2, 5};
}

TEST_F(InstallerRun, SetupStartsInTheWorkDirectoryAndIsPolledOnceASecondUntilItEnds) {
  UsePackage(Product());
  world::Answers() = {IDYES};
  host::SetProcessHook(RunsForTwoQueries);
  Outcome o = Run();
  EXPECT_EQ(o.exited, 1u);  // the setup program's own code is not passed on

  EXPECT_EQ(ModuleInstance, module_);
  EXPECT_EQ(std::string(WorkDir), temp_.string() + "\\PELOX$");
  auto dialog = CallsNamed("DialogBoxParamA");
  ASSERT_EQ(dialog.size(), 1u);
  EXPECT_EQ(dialog[0].a, 1);

  ASSERT_EQ(host::ProcessStarts().size(), 1u);
  const host::ProcessStart& start = host::ProcessStarts()[0];
  EXPECT_EQ(start.application, "SETUP.EXE");
  EXPECT_FALSE(start.commandLine);
  EXPECT_EQ(fs::path(start.directory), WorkPath());
  EXPECT_EQ(fs::path(seen.cwd), WorkPath());
  EXPECT_EQ(start.flags, NORMAL_PRIORITY_CLASS);
  EXPECT_EQ(start.startupSize, sizeof(STARTUPINFOA));
  EXPECT_EQ(seen.files, (std::vector<std::string>{"README.TXT", "SETUP.EXE"}));

  // Two queries find it running, the third finds it ended; a second's sleep follows each,
  // after the dialog's two pauses.
  EXPECT_EQ(host::ExitCodeQueries(), 3);
  auto sleeps = CallsNamed("Sleep");
  ASSERT_EQ(sleeps.size(), 5u);
  for (const auto& s : sleeps) EXPECT_EQ(s.a, 1000);

  EXPECT_FALSE(fs::exists(WorkPath()));
  EXPECT_TRUE(Listing(temp_).empty());
}

TEST_F(InstallerRun, WorkDirectoryLeftFromAnEarlierRunIsReused) {
  fs::create_directory(WorkPath());
  dir_.WriteFile((WorkPath() / "OLD.TXT").string(), {1, 2, 3});
  UsePackage(Product());
  world::Answers() = {IDYES};
  Outcome o = Run();
  EXPECT_EQ(o.exited, 1u);
  EXPECT_EQ(host::ProcessStarts().size(), 1u);
  // What we extracted is gone; what was there before stays, and keeps the directory.
  EXPECT_EQ(Listing(WorkPath()), (std::vector<std::string>{"OLD.TXT"}));
}

TEST_F(InstallerRun, WorkDirectoryThatCannotBeEnteredEndsTheRun) {
  dir_.WriteFile(WorkPath().string(), {7});  // a file where the directory should be
  UsePackage(Product());
  world::Answers() = {IDYES};
  Outcome o = Run();
  EXPECT_EQ(o.exited, 1u);
  auto boxes = CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Setup cannot create its folder in the temporary folder.");
  EXPECT_EQ(boxes[1].a, MB_ICONERROR);
  EXPECT_TRUE(CallsNamed("DialogBoxParamA").empty());
  EXPECT_EQ(harness::ReadFileBytes(WorkPath().string()), (Bytes{7}));
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"PKG.EXE", "TEMP"}));
}

TEST_F(InstallerRun, EndsAfterCleanUpWhenTheSetupProgramCannotStart) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool dialogFails;
  };
  for (const Case& c : {Case{"no SETUP.EXE in the archive", {"README.TXT"}, false},
                        Case{"dialog not created", {"README.TXT", "SETUP.EXE"}, true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EXIT(
        {
          UsePackage(world::Sealed(world::ArchiveOf(c.names)));
          dlg::SetCreationFails(c.dialogFails);
          world::Answers() = {IDYES};
          Outcome o = Run();
          auto boxes = CallsNamed("MessageBoxA");
          bool ok = o.exited == 1u && boxes.size() == 2 && boxes[1].text == "Couldn't start setup program" &&
                    boxes[1].a == MB_ICONINFORMATION && boxes[1].b == 0 &&
                    host::ProcessStarts().size() == 1 && !fs::exists(WorkPath());
          std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(InstallerRun, FailedCheckEndsAfterCleanUpWithoutStartingAnything) {
  Bytes file = Product();
  file[40] ^= 0x10;
  UsePackage(file);
  world::Answers() = {IDYES};
  Outcome o = Run();
  EXPECT_EQ(o.exited, 1u);
  EXPECT_TRUE(host::ProcessStarts().empty());
  EXPECT_EQ(CallsNamed("MessageBoxA").size(), 2u);  // the question, the integrity failure
  EXPECT_FALSE(fs::exists(WorkPath()));
}

}  // namespace
