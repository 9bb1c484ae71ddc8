// What sfx list and sfx check show of a package's installer: its question, caption, work
// directory and the count its bar goes to, escaped for the terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "pack/archive_writer.h"
#include "pack/installer_texts.h"
#include "pack/package_writer.h"
#include "pack/pe_resource_writer.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using harness::Quote;
using harness::RunTool;

// Reads the installer stub that the Windows build leaves in SFX_WINDOWS_BIN_DIR. ADD_FAILURE,
// unlike the ASSERT_* macros, may be used in a function that returns a value. On a missing stub
// the test is marked failed and gets empty bytes, and the later steps then fail on their own.
Bytes Stub() {
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
  if (!fs::exists(path)) {
    ADD_FAILURE() << path << " is missing: build the Windows configuration first (make windows)";
    return {};
  }
  return harness::ReadFileBytes(path);
}

// A package of two entries whose resource 4444/2 holds `texts` as they are (nullopt: none, as
// in a package made before the resource existed), with a trailer that passes.
Bytes PackageWithTexts(const std::optional<Bytes>& texts) {
  // Two entries, so the archive holds 2. The "bar counts to" line is compared with this count, and
  // list adds a note only when the two differ.
  std::vector<pack::SourceFile> files = {{"README.TXT", {'h', 'i'}, 0x5A210000},
                                         {"SETUP.EXE", harness::WindowsProgram({1, 2, 3}), 0x5A210000}};
  // The archive always goes in as the payload resource. The texts go under TextsId only when
  // given, so for nullopt the package has no such resource at all.
  std::vector<pack::ResourceChange> changes = {
      {pack::PayloadType, pack::PayloadId, pack::WriteArchive(files, 0, "PACKAGE.ARJ", 0x5A210000, nullptr)}};
  if (texts) changes.push_back({pack::PayloadType, pack::TextsId, *texts});
  std::string error;
  // On failure RewriteResources returns an empty image and fills error. EXPECT is used rather than
  // ASSERT because this function returns a value.
  Bytes image = pack::RewriteResources(Stub(), changes, &error);
  EXPECT_FALSE(image.empty()) << error;
  pack::PrepareForSigning(image);
  // The trailer is added last, after the resources and the signing preparation, because a byte
  // changed after it makes the package fail its integrity check, as the flipped byte in
  // InputPathsAreEscaped shows.
  pack::AppendTrailer(image);
  return image;
}

struct Shown {
  harness::ToolResult list, check;
};

// Both commands read the same file from one scratch directory, so list and check are compared on
// identical bytes.
Shown ListAndCheck(const Bytes& package) {
  harness::ScratchDir dir;
  dir.Write("P.EXE", package);
  return {RunTool("list " + Quote(dir.path() + "/P.EXE")), RunTool("check " + Quote(dir.path() + "/P.EXE"))};
}

// The question holds an empty line, non-Latin text and a character outside the Basic Multilingual
// Plane. Each is printed as UTF-8 unchanged, and continuation lines are indented to the value
// column. The empty line stays empty, with no indentation.
TEST(InstallerTextsShown, ThePublishersTextsLineByLine) {
  // Установить Acme 2.0? / (empty) / Да: 'Yes'  ·  インストーラ  ·  ACME20
  Bytes texts =
      pack::EncodeInstallerTexts({u"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u0438\u0442\u044C Acme "
                                  u"2.0?\n\n\u0414\u0430: 'Yes' \U0001F4E6",
                                  u"\u30A4\u30F3\u30B9\u30C8\u30FC\u30E9", u"ACME20", 2});
  Shown s = ListAndCheck(PackageWithTexts(texts));
  const std::string expected =
      "installer: the package's texts (resource 4444/2)\n"
      "  question        \xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x82\xD1\x8C "
      "Acme "
      "2.0?\n"
      "\n"
      "                  \xD0\x94\xD0\xB0: 'Yes' \xF0\x9F\x93\xA6\n"
      "  caption         \xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xA9\n"
      "  work directory  %TEMP%\\ACME20\n"
      "  bar counts to   2 entries\n";
  EXPECT_EQ(s.list.exitCode, 0) << s.list.err;
  // rfind(x, 0) == 0 tests that the output starts with x: the texts block comes first, then a
  // blank line, then the entries.
  EXPECT_EQ(s.list.out.rfind(expected + "\n", 0), 0u) << s.list.out;  // first, then the entries
  EXPECT_NE(s.list.out.find("2 files, "), std::string::npos) << s.list.out;
  // No note is expected, because the texts' count of 2 equals the archive's 2 entries.
  EXPECT_EQ(s.list.out.find("note:"), std::string::npos) << s.list.out;
  EXPECT_EQ(s.check.exitCode, 0) << s.check.err;
  EXPECT_NE(s.check.out.find("integrity: passed\n"), std::string::npos) << s.check.out;
  EXPECT_NE(s.check.out.find(expected), std::string::npos) << s.check.out;
}

TEST(InstallerTextsShown, APackageWithoutTheResourceShowsTheInstallersOwn) {
  // Without the resource the installer falls back on texts of its own. Their count of 111 differs
  // from the 2 entries, so list adds a note, which check is not asked to give.
  Shown s = ListAndCheck(PackageWithTexts(std::nullopt));
  const std::string expected =
      "installer: no texts resource (a package made before it existed): the installer's own\n"
      "  question        Du \xC3\xA4r p\xC3\xA5 v\xC3\xA4g att installera Pelox 1.52, Kvorlan f\xC3\xB6r "
      "Windows,\n"
      "                  svensk standardversion.\n"
      "\n"
      "                  Vill du forts\xC3\xA4tta?\n"
      "  caption         Brantor Self-Extractor\n"
      "  work directory  %TEMP%\\PELOX$\n"
      "  bar counts to   111 entries\n";
  EXPECT_EQ(s.list.exitCode, 0) << s.list.err;
  EXPECT_EQ(s.list.out.rfind(expected, 0), 0u) << s.list.out;
  EXPECT_NE(s.list.out.find("\nnote: the installer's bar counts to 111 entries; the archive holds 2\n"),
            std::string::npos)
      << s.list.out;
  EXPECT_EQ(s.check.exitCode, 0) << s.check.err;
  EXPECT_NE(s.check.out.find(expected), std::string::npos) << s.check.out;
}

// Texts sfx pack would never write, from a package made by hand: escaped, and said to be so.
TEST(InstallerTextsShown, HostileTextsCannotDriveTheTerminal) {
  // The texts hold ESC, BEL, CR and the C1 character U+009B in the question, and an unpaired
  // surrogate in the caption. The work directory climbs out with "..".
  Bytes texts =
      pack::EncodeInstallerTexts({u"Install?\x1B]0;owned\x07\r\n\x9B"
                                  u"2J",
                                  u"Acme\x1B[31m\xD800", u"..\\Windows", 9});
  Shown s = ListAndCheck(PackageWithTexts(texts));
  // Both commands must escape the same way, so one set of expectations is checked against each
  // output.
  for (const harness::ToolResult* r : {&s.list, &s.check}) {
    EXPECT_EQ(r->exitCode, 0) << r->err;
    const std::string& out = r->out;
    // None of the raw control bytes may reach the output. The C1 character would appear as its two
    // UTF-8 bytes, so that pair is searched for.
    EXPECT_EQ(out.find('\x1B'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos) << out;
    // Each control byte is shown as \xNN of its byte value, the CR of CR LF too, while the LF
    // still breaks the line. The unpaired surrogate, which UTF-8 cannot hold, is printed as the
    // replacement character. The question and work directory are each followed by a line giving
    // the reason pack would refuse them. The work directory's reason is matched only up to its
    // first words.
    for (const char* line : {
             "  question        Install?\\x1B]0;owned\\x07\\x0D\n"
             "                  \\xC2\\x9B2J\n"
             "                  (sfx pack would refuse it: it holds a control character (U+001B); line "
             "breaks (LF or CR LF) are the only ones it may hold)\n",
             "  caption         Acme\\x1B[31m\xEF\xBF\xBD\n",
             "  work directory  %TEMP%\\..\\Windows\n"
             "                  (sfx pack would refuse it: it is not a plain Windows file name",
             "  bar counts to   9 entries\n",
         })
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  // The count of 9 differs from the 2 entries, so list adds the note here as well.
  EXPECT_NE(s.list.out.find("note: the installer's bar counts to 9 entries; the archive holds 2\n"),
            std::string::npos)
      << s.list.out;
}

// A resource the installer cannot read: it refuses to start, and both commands fail saying so.
TEST(InstallerTextsShown, ADamagedResourceFailsListAndCheck) {
  // A valid encoding that the three cases start from: emptied, with its last two bytes removed,
  // and with one zero byte added.
  Bytes good = pack::EncodeInstallerTexts({u"Q", u"C", u"W", 2});
  struct Case {
    const char* what;
    Bytes texts;
  } cases[] = {
      {"empty", {}},
      {"the work directory not ended", Bytes(good.begin(), good.end() - 2)},
      {"a trailing byte",
       [&] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shown s = ListAndCheck(PackageWithTexts(c.texts));
    // The message gives the resource's size in bytes: here 0, the valid size minus 2, and the
    // valid size plus 1.
    std::string failed = "installer: FAILED: the texts resource (4444/2, " + std::to_string(c.texts.size()) +
                         " bytes) is damaged; the installer will refuse to start\n";
    // The trailer still passes, since the bad resource was already in the package when the trailer
    // was added. So check reports integrity as passed, yet still exits 1 because of the texts.
    EXPECT_EQ(s.check.exitCode, 1);
    EXPECT_NE(s.check.out.find("integrity: passed\n"), std::string::npos) << s.check.out;
    EXPECT_NE(s.check.out.find(failed), std::string::npos) << s.check.out;
    EXPECT_EQ(s.list.exitCode, 1);
    // list starts with the same failure and exits 1, yet still prints its entries.
    EXPECT_EQ(s.list.out.rfind(failed, 0), 0u) << s.list.out;
    EXPECT_NE(s.list.out.find("2 files, "), std::string::npos) << s.list.out;  // listed all the same
  }
}

// A plain archive has no installer at all, so neither command prints even the line about a missing
// texts resource.
TEST(InstallerTextsShown, ABareArchiveHasNoInstaller) {
  harness::ScratchDir dir;
  dir.Write("a.arj", fixture::ArchiveBuilder().MainHeader().Stored("SETUP.EXE", {1}).End().bytes());
  for (const char* command : {"list ", "check "}) {
    auto r = RunTool(command + Quote(dir.path() + "/a.arj"));
    EXPECT_EQ(r.exitCode, 0) << command << r.err;
    EXPECT_EQ(r.out.find("installer:"), std::string::npos) << command << r.out;
  }
}

// The input path of every reading command is escaped in its messages.
TEST(InstallerTextsShown, InputPathsAreEscaped) {
  harness::ScratchDir dir;
  std::string path = dir.path() + "/\x1B]0;x\x07.exe";
  Bytes damaged = PackageWithTexts(std::nullopt);
  // One flipped byte in the middle makes the package fail its trailer, so each command stops with
  // an error that names the input.
  damaged[damaged.size() / 2] ^= 1;
  dir.Write("\x1B]0;x\x07.exe", damaged);
  std::string missing = dir.path() + "/\x1B[2Jmissing.exe";
  for (const char* command : {"list", "check", "test", "extract"}) {
    for (const std::string& input : {path, missing}) {
      // command[0] == 'e' singles out extract among the four commands; it alone is given --no as
      // well.
      auto r = RunTool(std::string(command) + " " + Quote(input) + (command[0] == 'e' ? " --no" : ""));
      EXPECT_EQ(r.exitCode, 1) << command << r.err;
      EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << command << r.err;
      EXPECT_EQ(r.err.find('\x07'), std::string::npos) << command << r.err;
    }
    // The missing file's message shows the path with its ESC written as \x1B and the rest of the
    // path unchanged.
    auto r = RunTool(std::string(command) + " " + Quote(missing));
    EXPECT_NE(r.err.find("sfx: " + dir.path() + "/\\x1B[2Jmissing.exe: "), std::string::npos)
        << command << r.err;
  }
}

}  // namespace
