#include "shell/installer_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/state.h"
#include "tests/shell/stub_world.h"
#include "tests/support/installer_texts.h"

namespace {

namespace fs = std::filesystem;
namespace dlg = host::dialog;
using fixture::HeaderFields;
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

// What a Windows-1252 system shows of the stub's Swedish question: each of its bytes read in
// that code page (ä å ö are U+00E4, U+00E5, U+00F6), here as UTF-8.
std::string AsWindows1252Shows(const std::string& bytes) {
  std::string utf8;
  for (unsigned char ch : bytes) {
    if (ch < 0x80) {
      utf8 += char(ch);
    } else {
      utf8 += char(0xC0 | ch >> 6);
      utf8 += char(0x80 | (ch & 0x3F));
    }
  }
  return utf8;
}

TEST_F(InstallerRun, DeclinedRunCreatesNothing) {
  UsePackage(Product());
  world::Answers() = {IDNO};
  Outcome o = Run();
  EXPECT_EQ(o.returned, 0);

  // The publisher's question goes to the wide box, so that any script shows on any Windows;
  // without options it is the stub's Swedish text, as a Windows-1252 system shows it.
  EXPECT_TRUE(CallsNamed("MessageBoxA").empty());
  auto boxes = CallsNamed("MessageBoxW");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].window, nullptr);
  EXPECT_EQ(boxes[0].a, MB_YESNO);
  EXPECT_EQ(
      boxes[0].text,
      AsWindows1252Shows("Du \xE4r p\xE5 v\xE4g att installera Pelox 1.52, Kvorlan f\xF6r Windows,\nsvensk "
                         "standardversion.\n\nVill du forts\xE4tta?") +
          "\n[caption] Brantor Self-Extractor");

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
          bool ok = o.returned == 0 && boxes.size() == 1 && boxes[0].window == nullptr &&
                    boxes[0].a == MB_ICONERROR &&
                    boxes[0].text == "Cannot open '" + path_ +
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
    std::string temp;  // "" : GetTempPathW fails
    std::optional<std::string> workDir;
  };
  UsePackage(Product());
  ASSERT_TRUE(ReadInstallerTexts());
  for (const Case& c : {
           Case{"C:\\TEMP\\", "C:\\TEMP\\PELOX$"}, Case{"C:\\TEMP", "C:\\TEMP\\PELOX$"},
           Case{"", "C:\\PELOX$"}, Case{path(252, true), path(252, true) + "PELOX$"},
           Case{path(253, true), std::nullopt}, Case{path(251, false), path(251, false) + "\\PELOX$"},
           Case{path(252, false), std::nullopt}, Case{path(259, true), std::nullopt},
           Case{path(300, true), std::nullopt},  // GetTempPathW reports the size it needs
       }) {
    SCOPED_TRACE(c.temp);
    host::SetTempPath(c.temp);
    harness::SetWorkDir("untouched");
    bool built = BuildWorkDirPath();
    EXPECT_EQ(built, c.workDir.has_value());
    if (c.workDir) {
      EXPECT_EQ(harness::WorkDirText(), *c.workDir);
      EXPECT_LE(harness::WorkDirText().size(), 258u);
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
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The path of the temporary folder is too long. Setup cannot continue.");
  EXPECT_EQ(boxes[0].a, MB_ICONERROR);
  EXPECT_EQ(boxes[0].window, nullptr);
  EXPECT_TRUE(CallsNamed("DialogBoxParamA").empty());
  EXPECT_TRUE(Listing(temp_).empty());
}

struct SetupSeen {
  std::vector<std::string> files;
  std::string cwd;
};
SetupSeen seen;

host::ProcessOutcome RunsForTwoQueries(const host::ProcessStart& start) {
  seen.files = Listing(start.current);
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
  EXPECT_EQ(harness::WorkDirText(), temp_.string() + "\\PELOX$");
  auto dialog = CallsNamed("DialogBoxParamA");
  ASSERT_EQ(dialog.size(), 1u);
  EXPECT_EQ(dialog[0].a, 1);

  ASSERT_EQ(host::ProcessStarts().size(), 1u);
  const host::ProcessStart& start = host::ProcessStarts()[0];
  EXPECT_EQ(start.application, "SETUP.EXE");
  EXPECT_FALSE(start.commandLine);
  EXPECT_FALSE(start.throughShell);
  // Found in, and started in, the current directory, which is the work directory.
  EXPECT_EQ(start.directory, "");
  EXPECT_EQ(fs::path(start.current), WorkPath());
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
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Setup cannot create its folder in the temporary folder.");
  EXPECT_EQ(boxes[0].a, MB_ICONERROR);
  EXPECT_TRUE(CallsNamed("DialogBoxParamA").empty());
  EXPECT_EQ(harness::ReadFileBytes(WorkPath().string()), (Bytes{7}));
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"PKG.EXE", "TEMP"}));
}

// Only a SETUP.EXE this run wrote, whole and intact, is started. A dialog that could not be
// made, an archive without the program, one left in the work directory by an earlier run
// (whose overwrite the user declines, or which the archive does not hold), one whose CRC-32
// fails: the run says it could not start the setup program and cleans up.
TEST_F(InstallerRun, OnlyASetupProgramThisRunWroteIsStarted) {
  struct Case {
    const char* what;
    Bytes archive;
    bool leftBefore;  // a SETUP.EXE already in the work directory
    std::vector<int> answers;
    bool dialogFails;
    bool started;
  };
  HeaderFields bad;
  bad.name = "SETUP.EXE";
  bad.fileCrc = 0x12345678;
  const Bytes crcError = fixture::ArchiveBuilder().MainHeader().Entry(bad, {'M', 'Z'}).End().bytes();
  const Case cases[] = {
      {"extracted", world::ArchiveOf({"README.TXT", "SETUP.EXE"}), false, {IDYES}, false, true},
      // The builder names it in capitals; an archive that does not is not started from.
      {"named in another case", world::ArchiveOf({"Setup.Exe"}), false, {IDYES}, false, false},
      {"overwritten", world::ArchiveOf({"SETUP.EXE"}), true, {IDYES, IDYES, IDNO}, false, true},
      {"dialog not created", world::ArchiveOf({"README.TXT", "SETUP.EXE"}), false, {IDYES}, true, false},
      {"no SETUP.EXE in the archive", world::ArchiveOf({"README.TXT"}), false, {IDYES}, false, false},
      {"left before, none in the archive", world::ArchiveOf({"README.TXT"}), true, {IDYES}, false, false},
      {"left before, overwrite declined",
       world::ArchiveOf({"SETUP.EXE"}),
       true,
       {IDYES, IDNO, IDNO},
       false,
       false},
      {"CRC error", crcError, false, {IDYES}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EXIT(
        {
          if (c.leftBefore) {
            fs::create_directory(WorkPath());
            dir_.WriteFile((WorkPath() / "SETUP.EXE").string(), {'o', 'l', 'd'});
          }
          UsePackage(world::Sealed(c.archive));
          dlg::SetCreationFails(c.dialogFails);
          // Whatever the host's file names' case: Windows would find Setup.Exe as SETUP.EXE.
          host::SetProcessHook([](const host::ProcessStart&) { return host::ProcessOutcome{}; });
          world::Answers() = std::deque<int>(c.answers.begin(), c.answers.end());
          Outcome o = Run();
          bool said = false;
          for (const auto& box : CallsNamed("MessageBoxA"))
            said = said || (box.text == "Couldn't start setup program" && box.a == MB_ICONINFORMATION);
          // The clean-up deletes what the run recorded: a SETUP.EXE the archive does not hold
          // was never the run's, and stays.
          bool kept = c.leftBefore && c.what == std::string("left before, none in the archive");
          bool ok = o.exited == 1u && host::ProcessStarts().size() == (c.started ? 1u : 0u) &&
                    said != c.started && fs::exists(WorkPath() / "SETUP.EXE") == kept;
          if (!ok)
            std::fprintf(stderr, "exited %d, %zu starts, said %d, SETUP.EXE left %d\n",
                         int(o.exited.value_or(99)), host::ProcessStarts().size(), int(said),
                         int(fs::exists(WorkPath() / "SETUP.EXE")));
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
  EXPECT_EQ(CallsNamed("MessageBoxW").size(), 1u);  // the question
  EXPECT_EQ(CallsNamed("MessageBoxA").size(), 1u);  // the integrity failure, and nothing after it
  EXPECT_FALSE(fs::exists(WorkPath()));
}

// ---- A program that needs administrator rights ----

host::ProcessOutcome NeedsElevation(const host::ProcessStart& start) {
  seen.files = Listing(start.current);
  host::ProcessOutcome o;
  o.needsElevation = true;
  o.queriesRunning = 3;
  return o;
}

host::ProcessOutcome ElevationDeclined(const host::ProcessStart&) {
  host::ProcessOutcome o;
  o.needsElevation = true;
  o.elevationDeclined = true;
  return o;
}

// CreateProcess refuses a program that needs elevation (ERROR_ELEVATION_REQUIRED); the shell's
// elevating start then asks the user, and the run waits for that process as for any other.
TEST_F(InstallerRun, ASetupProgramThatNeedsElevationIsStartedThroughTheShell) {
  UsePackage(Product());
  world::Answers() = {IDYES};
  host::SetProcessHook(NeedsElevation);
  Outcome o = Run();
  EXPECT_EQ(o.exited, 1u);
  ASSERT_EQ(host::ProcessStarts().size(), 2u);
  const host::ProcessStart& direct = host::ProcessStarts()[0];
  EXPECT_FALSE(direct.throughShell);
  const host::ProcessStart& shell = host::ProcessStarts()[1];
  EXPECT_TRUE(shell.throughShell);
  // The default verb, which asks for elevation where the program needs it; the program in,
  // and started in, the current directory, which is the work directory.
  EXPECT_EQ(shell.verb, "");
  EXPECT_EQ(shell.application, "SETUP.EXE");
  EXPECT_EQ(shell.directory, "");
  EXPECT_EQ(fs::path(shell.current), WorkPath());
  EXPECT_EQ(shell.flags, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI);
  EXPECT_EQ(shell.startupSize, sizeof(SHELLEXECUTEINFOW));
  EXPECT_EQ(seen.files, (std::vector<std::string>{"README.TXT", "SETUP.EXE"}));
  // Waited for: three queries find it running, the fourth ended; a second's sleep after each.
  EXPECT_EQ(host::ExitCodeQueries(), 4);
  EXPECT_EQ(CallsNamed("Sleep").size(), 2u + 4u);
  EXPECT_TRUE(CallsNamed("MessageBoxA").empty());
  EXPECT_FALSE(fs::exists(WorkPath()));
}

TEST_F(InstallerRun, DeclinedElevationSaysTheSetupProgramCouldNotStartAndCleansUp) {
  UsePackage(Product());
  world::Answers() = {IDYES};
  host::SetProcessHook(ElevationDeclined);
  Outcome o = Run();
  EXPECT_EQ(o.exited, 1u);
  ASSERT_EQ(host::ProcessStarts().size(), 2u);
  EXPECT_TRUE(host::ProcessStarts()[1].throughShell);
  EXPECT_EQ(host::ExitCodeQueries(), 0);
  auto boxes = CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Couldn't start setup program");
  EXPECT_EQ(boxes[0].a, MB_ICONINFORMATION);
  EXPECT_FALSE(fs::exists(WorkPath()));
}

// ---- The publisher's texts ----

// Whatever the publisher chose is what the user sees and where the files go: the question and
// caption in the wide box, the work directory in every directory, file and process call.
TEST_F(InstallerRun, ThePublishersQuestionCaptionAndWorkDirectoryAreUsedThroughout) {
  const std::u16string question = u"Установить «Акме 2.0»?\nアクメをインストールしますか？ 😀";
  UsePackage(Product());
  host::RemoveModuleResources(module_);
  host::AddModuleResource(module_, 4444, 2, fixture::TextsResource(2, question, u"Акме Setup", u"ACME20$"));
  world::Answers() = {IDYES};
  host::SetProcessHook(RunsForTwoQueries);
  Outcome o = Run();
  EXPECT_EQ(o.exited, 1u);
  auto boxes = CallsNamed("MessageBoxW");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Установить «Акме 2.0»?\nアクメをインストールしますか？ 😀\n[caption] Акме Setup");
  fs::path work = temp_ / "ACME20$";
  EXPECT_EQ(harness::WorkDirText(), temp_.string() + "\\ACME20$");
  ASSERT_EQ(host::ProcessStarts().size(), 1u);
  EXPECT_EQ(fs::path(host::ProcessStarts()[0].current), work);
  EXPECT_EQ(seen.files, (std::vector<std::string>{"README.TXT", "SETUP.EXE"}));
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(WorkPath()));
  EXPECT_TRUE(Listing(temp_).empty());
}

// A temporary folder in a script outside the system's code page (a user name in Cyrillic on a
// Western Windows) is reached through the wide calls like any other.
TEST_F(InstallerRun, ATemporaryFolderInAnyScriptWorks) {
  fs::path temp = temp_ / "Тест";
  fs::create_directory(temp);
  host::SetTempPath(temp.string() + "\\");
  UsePackage(Product(), "ПАКЕТ.EXE");
  world::Answers() = {IDYES};
  host::SetProcessHook(RunsForTwoQueries);
  Outcome o = Run();
  EXPECT_EQ(o.exited, 1u);
  EXPECT_TRUE(CallsNamed("MessageBoxA").empty());
  ASSERT_EQ(host::ProcessStarts().size(), 1u);
  EXPECT_EQ(fs::path(host::ProcessStarts()[0].current), temp / "PELOX$");
  EXPECT_EQ(seen.files, (std::vector<std::string>{"README.TXT", "SETUP.EXE"}));
  EXPECT_TRUE(Listing(temp).empty());
}

// Texts that are missing or do not end inside their resource: the package is damaged, and
// nothing is asked, opened or created.
TEST_F(InstallerRun, MissingOrUnendedTextsEndTheRunBeforeAnything) {
  Bytes unended = fixture::TextsResource(111);
  unended.pop_back();
  unended.pop_back();  // the work directory's name has no end
  Bytes noCount = {1, 0};
  for (const auto& resource : std::vector<std::optional<Bytes>>{std::nullopt, unended, noCount, Bytes{}}) {
    UsePackage(Product());
    host::RemoveModuleResources(module_);
    if (resource) host::AddModuleResource(module_, 4444, 2, *resource);
    host::dialog::Calls().clear();
    Outcome o = Run();
    EXPECT_EQ(o.returned, 1);
    EXPECT_TRUE(CallsNamed("MessageBoxW").empty());
    auto boxes = CallsNamed("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].a, MB_ICONERROR);
    EXPECT_EQ(boxes[0].text.rfind("Integrity check failed.", 0), 0u);
    EXPECT_TRUE(Listing(temp_).empty());
  }
}

}  // namespace
