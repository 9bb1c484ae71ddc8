/*
 * These tests run the sfx command-line tool through RunTool, packing a scratch source directory
 * into a Windows package built on the stub from the Windows configuration. They then check the
 * exit code, the stderr text and the package's bytes. The Pack fixture gives each test its own
 * ScratchDir with an empty src folder: Put writes files there, and PackTo packs src with that stub
 * and --quiet. Results are checked through the tool's own test, list and extract commands, and
 * some tests call ReadSourceDir, WriteArchive, BuildPackage and ReadResource directly to build or
 * read what the command should produce. The cases expect exit code 2 for a refused input and 1 for
 * a failed read or write, a stub that cannot take the archive, or a package that fails its test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "pack/archive_writer.h"
#include "pack/dialog_caption.h"
#include "pack/dos_time.h"
#include "pack/encoder/encode.h"
#include "pack/installer_texts.h"
#include "pack/package_size_limits.h"
#include "pack/package_writer.h"
#include "pack/source_dir.h"
#include "tests/support/harness.h"
#include "tests/support/program_image.h"
#include "tests/support/resources_last.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using harness::Quote;
using harness::RunTool;
using Bytes = std::vector<uint8_t>;
using harness::WindowsProgram;

// Returns the path even when the file is absent, after a non-fatal failure. The test goes on, and
// its pack calls then fail with this message already reported.
std::string Stub() {
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
  if (!fs::exists(path))
    ADD_FAILURE() << path << " is missing: build the Windows configuration first (make windows)";
  return path;
}

// Deterministic for a seed. Each byte costs two draws: when the first is divisible by 7, the byte
// is the low 8 bits of the second; otherwise it is 'a' plus the second modulo 4. So about one byte
// in seven is arbitrary and the rest repeat often.
Bytes Pseudo(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng() % 7 == 0 ? rng() : 'a' + rng() % 4);  // compressible, not trivial
  return b;
}

// Each test gets a fresh scratch directory; SetUp makes src inside it, the DIR that Put fills and
// PackTo packs.
class Pack : public testing::Test {
 protected:
  void SetUp() override {
    src = dir.path() + "/src";
    fs::create_directory(src);
  }
  // The name is joined to src as given, so a test can create names the tool is expected to refuse.
  void Put(const std::string& name, const Bytes& bytes) {
    harness::ScratchDir::WriteFile(src + "/" + name, bytes);
  }
  // A product every method must accept: a SETUP.EXE wrapped by WindowsProgram, a compressible
  // text, 20000 random bytes that cannot be made smaller, and an empty file.
  void PutProduct() {
    Put("SETUP.EXE", WindowsProgram(Pseudo(30000, 1)));
    Put("README.TXT", Bytes(5000, 'r'));
    Put("RANDOM.BIN", [] {
      std::mt19937 rng(9);
      Bytes b(20000);
      for (auto& x : b) x = uint8_t(rng());
      return b;
    }());
    Put("EMPTY.DAT", {});
  }
  // extra comes last, after --quiet, so a test can add options or repeat one already given.
  harness::ToolResult PackTo(const std::string& package, const std::string& extra = "") {
    return RunTool("pack " + Quote(src) + " -o " + Quote(package) + " --stub " + Quote(Stub()) + " --quiet " +
                   extra);
  }
  harness::ScratchDir dir;
  std::string src;
};

// One package per method 0 to 3, each packed, tested and extracted into its own folder from the
// same product.
TEST_F(Pack, EveryMethodRoundTripsThroughTestAndExtract) {
  PutProduct();
  // Methods stay strings because they go straight onto the command line and into the file names.
  for (const char* method : {"0", "1", "2", "3"}) {
    std::string package = dir.path() + "/p" + method + ".exe";
    auto r = PackTo(package, std::string("--method ") + method);
    ASSERT_EQ(r.exitCode, 0) << method << r.err;
    auto t = RunTool("test " + Quote(package));
    EXPECT_EQ(t.exitCode, 0) << method << t.out << t.err;
    // Exit code 0 alone is not enough: the test command must also print its passed line.
    EXPECT_NE(t.out.find("integrity: passed"), std::string::npos) << t.out;
    std::string out = dir.path() + "/out" + method;
    auto x = RunTool("extract " + Quote(package) + " -C " + Quote(out));
    ASSERT_EQ(x.exitCode, 0) << x.err;
    // The extracted files must be byte-identical to the sources, the empty file included.
    for (const char* name : {"SETUP.EXE", "README.TXT", "RANDOM.BIN", "EMPTY.DAT"})
      EXPECT_EQ(harness::ReadFileBytes(out + "/" + name), harness::ReadFileBytes(src + "/" + name))
          << method << name;
  }
  // Compressed, not stored: the compressible files shrink the package.
  EXPECT_LT(fs::file_size(dir.path() + "/p1.exe") + 20000, fs::file_size(dir.path() + "/p0.exe"));
}

// The installer starts only the SETUP.EXE it wrote under exactly that name: the program is
// stored in capitals whatever its case in the product, and extracted so.
TEST_F(Pack, StoresTheSetupProgramInCapitals) {
  // The program is mixed case in the source; only its stored name is expected to change.
  const Bytes program = WindowsProgram(Pseudo(3000, 4));
  Put("Setup.exe", program);
  Put("readme.txt", Bytes(10, 'r'));
  std::string package = dir.path() + "/p.exe";
  ASSERT_EQ(PackTo(package).exitCode, 0);
  auto l = RunTool("list " + Quote(package));
  ASSERT_EQ(l.exitCode, 0) << l.err;
  // The newline before and the blank after tie the match to a whole name at the start of a listing
  // line.
  EXPECT_NE(l.out.find("\nSETUP.EXE "), std::string::npos) << l.out;
  EXPECT_EQ(l.out.find("Setup.exe"), std::string::npos) << l.out;
  // Other names keep their case: only the setup program is renamed.
  EXPECT_NE(l.out.find("\nreadme.txt "), std::string::npos) << l.out;
  std::string out = dir.path() + "/out";
  ASSERT_EQ(RunTool("extract " + Quote(package) + " -C " + Quote(out)).exitCode, 0);
  // Extraction writes the capitalised name, with the program's bytes unchanged.
  EXPECT_EQ(harness::ReadFileBytes(out + "/SETUP.EXE"), program);
}

// Packed with the default method: the random file cannot shrink and must appear in the listing as
// stored.
TEST_F(Pack, IncompressibleFilesAreStored) {
  PutProduct();
  std::string package = dir.path() + "/p.exe";
  ASSERT_EQ(PackTo(package).exitCode, 0);
  auto l = RunTool("list " + Quote(package));
  ASSERT_EQ(l.exitCode, 0);
  // The line is cut at its end, so text from another entry's line cannot satisfy the check; with
  // no newline left, substr takes the rest.
  size_t at = l.out.find("RANDOM.BIN");
  ASSERT_NE(at, std::string::npos);
  std::string line = l.out.substr(at, l.out.find('\n', at) - at);
  // Both size columns must read 20000, followed by 0, as the listing shows an entry kept
  // uncompressed.
  EXPECT_NE(line.find(" 20000      20000      0 "), std::string::npos) << line;
}

// Two runs on identical inputs must give identical bytes, so nothing such as the current time may
// enter the package.
TEST_F(Pack, SamePackageFromTheSameInputs) {
  PutProduct();
  // Every file is dated an hour back before either run, so both runs read the same timestamps.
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
  // Set in this process's environment, which the tool's runs see. It caps every stored time at
  // 1000000000.
  setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
  ASSERT_EQ(PackTo(c).exitCode, 0);
  // The files are touched to now, past the cap. If the cap holds, both runs store the same capped
  // time and the packages stay equal.
  for (const auto& e : fs::directory_iterator(src))
    fs::last_write_time(e.path(), fs::file_time_type::clock::now());
  ASSERT_EQ(PackTo(d).exitCode, 0);
  // Cleared again so later tests in this process pack with the files' real times.
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(harness::ReadFileBytes(c), harness::ReadFileBytes(d));
}

// Several segments of one file and several files in flight: the threads may finish in any
// order, the package may not change.
TEST_F(Pack, SamePackageForAnyNumberOfJobs) {
  PutProduct();
  // 1.3 MB of pseudo-random text, enough that several segments of this one file are compressed at
  // once.
  Bytes big = Pseudo(1300000, 3);
  // From offset 600000 on, each byte copies the one 12345 bytes earlier. This gives long matches
  // whose source can lie before a segment border.
  for (size_t i = 600000; i < big.size(); ++i) big[i] = big[i - 12345];  // matches across segment borders
  Put("BIG.DAT", big);
  // A fixed time cap, so only the number of jobs differs between the runs of one method.
  setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
  for (const char* method : {"1", "3"}) {
    Bytes first;
    // The first run, with one job, is the reference and is also checked with the test command; 2
    // and 5 jobs must reproduce it byte for byte.
    for (const char* jobs : {"1", "2", "5"}) {
      std::string package = dir.path() + "/m" + method + "j" + jobs + ".exe";
      auto r = PackTo(package, std::string("--method ") + method + " --jobs " + jobs);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      Bytes bytes = harness::ReadFileBytes(package);
      if (first.empty()) {
        first = bytes;
        auto t = RunTool("test " + Quote(package));
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
      } else {
        EXPECT_TRUE(bytes == first) << "method " << method << ", " << jobs << " jobs";
      }
    }
  }
  unsetenv("SOURCE_DATE_EPOCH");
}

// The package is written into its file as the archive is made, never held whole: it must be
// the package built whole in memory from the same listing, for any number of jobs.
TEST_F(Pack, WritesThePackageBuiltWholeInMemory) {
  // Sizes follow the encoder's segment length, so the borders fall where the encoder actually
  // splits.
  const size_t segment = encoder::kSegmentBytes;
  Put("SETUP.EXE", WindowsProgram(Pseudo(30000, 1)));
  // Two whole segments plus 12345 bytes: three segments, the last one partial.
  Bytes big = Pseudo(2 * segment + 12345, 5);
  // From 1000 bytes before the first border on, each byte repeats the one 20000 earlier, so
  // matches reach back across each border.
  for (size_t i = segment - 1000; i < big.size(); ++i) big[i] = big[i - 20000];  // matches across borders
  Put("BIG.DAT", big);
  std::mt19937 rng(6);
  // One and a half segments of uniform random bytes.
  Bytes noise(segment + segment / 2);
  for (auto& x : noise) x = uint8_t(rng());
  Put("NOISE.BIN", noise);  // stored after two segments' worth of compressed bytes
  // Two empty entries, so zero-length files pass through the streaming path too.
  Put("EMPTY1", {});
  Put("EMPTY2", {});
  setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
  std::vector<pack::SourceProblem> problems;
  // Read with the same cap of 1000000000 that the environment gives the tool, so this listing
  // carries the times the command will see.
  auto listing = pack::ReadSourceDir(src, 1000000000, &problems);
  ASSERT_TRUE(listing);
  Bytes stub = harness::ReadFileBytes(Stub());
  // Each branding field set here must equal what the texts string and --product give the command.
  // The question holds a newline and a character above U+FFFF, which needs a surrogate pair in
  // UTF-16.
  pack::Branding branding;
  branding.version.product = "Pelox";
  branding.question = u"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u0438\u0442\u044C?\n\U0001F4E6";
  branding.caption = u"\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB";
  branding.workDir = u"ACME20";
  // The same prompt and title as the branding above, given to the command as UTF-8 bytes.
  const std::string texts =
      "--prompt " +
      Quote(
          "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x82\xD1\x8C?"
          "\n\xF0\x9F\x93\xA6") +
      " --title " + Quote("\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB") +
      " --workdir ACME20 ";
  // Methods 0, 1 and 3. For each, expected is the whole archive made in memory and then placed
  // onto the stub by BuildPackage; an empty result means failure, with error set.
  for (int method : {0, 1, 3}) {
    std::string error;
    Bytes expected = pack::BuildPackage(
        stub, pack::WriteArchive(listing->files, method, "PACKAGE.ARJ", listing->newestTime, nullptr, 1),
        uint32_t(listing->files.size()), &error, branding);
    ASSERT_FALSE(expected.empty()) << error;
    // Whatever the job count, the package streamed into its file must equal that in-memory build.
    for (int jobs : {1, 2, 7}) {
      std::string package = dir.path() + "/m" + std::to_string(method) + "j" + std::to_string(jobs) + ".exe";
      auto r = PackTo(package, texts + "--product Pelox --method " + std::to_string(method) + " --jobs " +
                                   std::to_string(jobs));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(harness::ReadFileBytes(package) == expected)
          << "method " << method << ", " << jobs << " jobs";
    }
  }
  // The time cap is no longer needed. The package from method 1 with 7 jobs, the last one written,
  // is extracted to check the content itself.
  unsetenv("SOURCE_DATE_EPOCH");
  std::string package = dir.path() + "/m1j7.exe", out = dir.path() + "/out";
  auto x = RunTool("extract " + Quote(package) + " -C " + Quote(out));
  ASSERT_EQ(x.exitCode, 0) << x.err;
  for (const char* name : {"SETUP.EXE", "BIG.DAT", "NOISE.BIN", "EMPTY1", "EMPTY2"})
    EXPECT_TRUE(harness::ReadFileBytes(out + "/" + name) == harness::ReadFileBytes(src + "/" + name)) << name;
}

// A stub linked with .rsrc as its last section has that section rebuilt in place: the package
// is the stub, the archive and at most 1 KiB more (the archive's place in the resource tree,
// alignment, the trailer).
TEST_F(Pack, AStubWithResourcesLastCostsAtMost1KiBBesideTheArchive) {
  PutProduct();
  // A copy of the stub rearranged so that its resource section is the last section.
  Bytes last = fixture::WithResourcesLast(harness::ReadFileBytes(Stub()));
  ASSERT_FALSE(last.empty());
  std::string stub = dir.path() + "/last.exe", package = dir.path() + "/p.exe";
  harness::ScratchDir::WriteFile(stub, last);
  auto r = RunTool("pack " + Quote(src) + " -o " + Quote(package) + " --stub " + Quote(stub) + " --quiet");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto t = RunTool("test " + Quote(package));
  EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
  Bytes bytes = harness::ReadFileBytes(package);
  // The archive is read back from the package's payload resource; its size sets the upper bound on
  // the package.
  auto archive = pack::ReadResource(bytes, pack::PayloadType, pack::PayloadId);
  ASSERT_TRUE(archive);
  // Package at most stub plus archive plus 1024 bytes: the section was rebuilt where it lay, not
  // moved elsewhere.
  EXPECT_LE(bytes.size(), last.size() + archive->size() + 1024);
}

// Twelve packages, each with exactly one changed byte, must all fail the test command.
TEST_F(Pack, AnyChangedByteFailsTheTest) {
  PutProduct();
  std::string package = dir.path() + "/p.exe";
  ASSERT_EQ(PackTo(package).exitCode, 0);
  Bytes good = harness::ReadFileBytes(package);
  std::mt19937 rng(4);
  for (int trial = 0; trial < 12; ++trial) {
    Bytes bad = good;
    // The first two trials hit the first and the last byte; the other ten pick random offsets.
    size_t at = trial == 0 ? 0 : trial == 1 ? bad.size() - 1 : rng() % bad.size();
    // The XOR value runs from 1 to 255, never 0, so the chosen byte always changes.
    bad[at] ^= uint8_t(1 + rng() % 255);
    harness::ScratchDir::WriteFile(dir.path() + "/bad.exe", bad);
    auto t = RunTool("test " + Quote(dir.path() + "/bad.exe"));
    // Exit code 1 and FAILED on stderr, wherever the change fell.
    EXPECT_EQ(t.exitCode, 1) << "byte " << at;
    EXPECT_NE(t.err.find("FAILED"), std::string::npos) << "byte " << at;
  }
}

TEST_F(Pack, RefusesWhatTheInstallerCouldNotReproduce) {
  // One refusal per case: the files to create, whether to add a folder SUB, and a piece of the
  // expected message.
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
  // src is rebuilt empty for each case, so no file from an earlier case is packed with a later
  // one.
  for (const Case& c : cases) {
    fs::remove_all(src);
    fs::create_directory(src);
    // SETUP.EXE gets a valid program, so each case is refused only for the reason it sets up.
    for (const std::string& f : c.files) Put(f, f == "SETUP.EXE" ? WindowsProgram({1}) : Bytes{1});
    if (c.subdirectory) fs::create_directory(src + "/SUB");
    std::string package = dir.path() + "/refused.exe";
    auto r = PackTo(package);
    EXPECT_EQ(r.exitCode, 2) << c.what;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    // A refused directory writes no package at all.
    EXPECT_FALSE(fs::exists(package)) << c.what;
  }
  // After every case the scratch directory holds nothing but src.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"src"});  // no temporary left either
}

// The installer's bar counts to the package's own number of entries, whatever it is: no
// warning about it any more.
TEST_F(Pack, TheBarCountsThePackagesEntries) {
  // Entry counts from 1 to 300, each packed from a rebuilt src.
  for (int files : {1, 5, 111, 300}) {
    SCOPED_TRACE(files);
    fs::remove_all(src);
    fs::create_directory(src);
    Put("SETUP.EXE", WindowsProgram({1}));
    // SETUP.EXE plus F1 to F(files-1) gives exactly files entries. The single byte is truncated to
    // 8 bits above 255, which does not matter here.
    for (int i = 1; i < files; ++i) Put("F" + std::to_string(i), {uint8_t(i)});
    std::string package = dir.path() + "/p" + std::to_string(files) + ".exe";
    auto r = PackTo(package);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // stderr must be empty, with no warning about the count.
    EXPECT_EQ(r.err, "");
    // The count the installer uses is read from the texts resource written into the package.
    auto resource = pack::ReadResource(harness::ReadFileBytes(package), pack::PayloadType, pack::TextsId);
    ASSERT_TRUE(resource);
    auto texts = pack::DecodeInstallerTexts(resource->data(), resource->size());
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->entryCount, uint32_t(files));
    auto l = RunTool("list " + Quote(package));
    EXPECT_EQ(l.exitCode, 0) << l.err;
    // The list command must report the same number as files and as the bar's total, with no note.
    EXPECT_NE(l.out.find("\n" + std::to_string(files) + " files, "), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("bar counts to   " + std::to_string(files) + " entries\n"), std::string::npos)
        << l.out;
    EXPECT_EQ(l.out.find("note:"), std::string::npos) << l.out;
  }
}

// What Windows will do with SETUP.EXE is said before the package is written: warnings even
// with --quiet, since the package works on fewer machines or for fewer users than meant; the
// note on a program that asks for administrator rights itself only without it.
TEST_F(Pack, SaysWhatWindowsWillAskOfSetup) {
  // Each case pairs a SETUP.EXE with the text --quiet still shows, and the text shown only without
  // --quiet; a null pointer means no such text.
  PutProduct();
  struct {
    const char* what;
    Bytes setup;
    const char* quiet;  // what --quiet still shows
    const char* told;   // what only a run without --quiet shows
  } cases[] = {
      {"no manifest", fixture::Program().Image(),
       "warning: SETUP.EXE has no manifest, so Windows takes it for an installer by its name and will ask "
       "for "
       "administrator rights before it starts (installer detection); if it does not need them, embed a "
       "manifest with <requestedExecutionLevel level=\"asInvoker\"/>",
       nullptr},
      {"a 64-bit program",
       fixture::Program()
           .Machine(0x8664)
           .Wide()
           .Characteristics(0x22)
           .Manifest(fixture::LevelManifest("asInvoker"))
           .Image(),
       "warning: SETUP.EXE is a 64-bit program (x64); it will not start on 32-bit Windows", nullptr},
      {"requireAdministrator",
       fixture::Program().Manifest(fixture::LevelManifest("requireAdministrator")).Image(), nullptr,
       "note: SETUP.EXE asks for administrator rights (requireAdministrator)"},
  };
  // Each case packs twice: once through PackTo with --quiet, once without it into a second file.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("SETUP.EXE", c.setup);
    auto quiet = PackTo(dir.path() + "/q.exe");
    auto told =
        RunTool("pack " + Quote(src) + " -o " + Quote(dir.path() + "/t.exe") + " --stub " + Quote(Stub()));
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(told.exitCode, 0) << told.err;
    EXPECT_TRUE(fs::exists(dir.path() + "/q.exe"));
    // A text appears in the quiet run only when it is the quiet one, and always appears in the run
    // without --quiet. Warnings therefore show in both runs, the note only in one.
    for (const char* text : {c.quiet, c.told}) {
      if (!text) continue;
      EXPECT_EQ(quiet.err.find(text) != std::string::npos, text == c.quiet) << quiet.err;
      EXPECT_NE(told.err.find(text), std::string::npos) << told.err;
    }
  }
}

// Missing folders on the output path are created, two levels deep here.
TEST_F(Pack, MakesThePackagesFolderAndExplainsAFailedWrite) {
  PutProduct();
  ASSERT_EQ(PackTo(dir.path() + "/new/folder/p.exe").exitCode, 0);
  EXPECT_TRUE(fs::exists(dir.path() + "/new/folder/p.exe"));
  harness::ScratchDir::WriteFile(dir.path() + "/file", {1});
  // A path through a regular file cannot be created: exit 1, and the system's error text is passed
  // on.
  auto r = PackTo(dir.path() + "/file/p.exe");  // a folder that is a file
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Not a directory"), std::string::npos) << r.err;
}

TEST_F(Pack, RefusesAnOutputItMustNotReplace) {
  PutProduct();
  std::string stubCopy = dir.path() + "/stub.exe";
  // The stub is copied into the scratch directory, so the snapshots cover it and one case can name
  // it as the output.
  fs::copy_file(Stub(), stubCopy);
  // Outputs that are not plain new files: a FIFO, a folder, a hard link to a packed file, a link
  // to src and a link to the scratch directory itself.
  std::string fifo = dir.path() + "/fifo", folder = dir.path() + "/folder", link = dir.path() + "/hardlink";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  fs::create_hard_link(src + "/README.TXT", link);
  fs::create_directory_symlink(src, dir.path() + "/srclink");
  fs::create_directory_symlink(dir.path(), dir.path() + "/above");
  std::string icon = dir.path() + "/app.ico";
  // A small icon file from a fixed byte table, given through --icon in the case that names it as
  // the output.
  harness::ScratchDir::WriteFile(
      icon, {0, 0, 1, 0,    1,   0,   16,  16,   0,    0,    1,    0, 32, 0, 16, 0, 0, 0, 22,
             0, 0, 0, 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,  0, 0,  0, 0, 0, 0});
  // extra defaults to empty; only the icon case adds an option.
  struct {
    const char* what;
    std::string output;
    const char* reason;
    std::string extra = "";
  } cases[] = {
      {"one of the files packed", src + "/SETUP.EXE", "lies inside"},
      {"a new name inside DIR", src + "/NEW.EXE", "lies inside"},
      {"DIR through a relative path", src + "/../src/NEW.EXE", "lies inside"},
      {"DIR from the current directory", "src/NEW.EXE", "lies inside"},
      {"DIR through a link to it", dir.path() + "/srclink/NEW.EXE", "lies inside"},
      {"DIR through a link above it", dir.path() + "/above/src/NEW.EXE", "lies inside"},
      {"new folders inside DIR", src + "/new/deeper/NEW.EXE", "lies inside"},
      // Only making the missing folder tells where ".." leads: refused then, the folder removed.
      {"DIR behind a folder still to be made", dir.path() + "/missing/../src/NEW.EXE", "lies inside"},
      {"a hard link to a file packed", link, "is README.TXT of the directory being packed"},
      {"the stub", stubCopy, "is the stub"},
      {"the icon", icon, "is the icon", "--icon " + Quote(icon)},
      {"a FIFO", fifo, "is not a regular file"},
      {"a directory", folder, "is not a regular file"},
      {"a device", "/dev/null", "is not a regular file"},
  };
  // A snapshot of every path under the scratch directory, with the bytes of each regular file,
  // sorted by path. By default the iterator does not descend through directory links, so srclink
  // and above are listed once and not walked.
  auto before = [&] {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      files.push_back({e.path().string(), e.is_regular_file() ? harness::ReadFileBytes(e.path()) : Bytes{}});
    std::sort(files.begin(), files.end());
    return files;
  }();
  // Each case must exit 2 with its reason; the later snapshot shows what the run touched.
  for (auto& c : cases) {
    auto r = RunTool("pack " + Quote(src) + " -o " + Quote(c.output) + " --stub " + Quote(stubCopy) +
                     " --quiet " + c.extra);
    EXPECT_EQ(r.exitCode, 2) << c.what;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
  }
  auto after = [&] {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      files.push_back({e.path().string(), e.is_regular_file() ? harness::ReadFileBytes(e.path()) : Bytes{}});
    std::sort(files.begin(), files.end());
    return files;
  }();
  // The same paths with the same contents: no file replaced, no folder or temporary file left.
  EXPECT_EQ(after, before);  // nothing replaced, nothing left behind
  // The FIFO and the system's null device are still what they were, not replaced by regular files.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The package is a Windows program: a name that Windows takes for a device, drops a trailing
// dot or blank of, or cannot hold is refused on Linux too, before anything is written.
TEST_F(Pack, RefusesANameWindowsCannotGiveThePackage) {
  PutProduct();
  // Cases written under out must leave it empty; the final check counts on that.
  fs::create_directory(dir.path() + "/out");
  struct {
    std::string output;
    const char* reason;
  } cases[] = {
      {"CON", "is a device's name on Windows"},
      {"out/CON.exe", "is a device's name on Windows"},
      {"out/conout$", "is a device's name on Windows"},
      {"out/LPT1", "is a device's name on Windows"},
      {"out/COM1.txt", "is a device's name on Windows"},
      {"out/NUL .exe", "is a device's name on Windows"},
      {"out/PELOX.EXE.", "ends in a dot or blank"},
      {"out/PELOX.EXE ", "ends in a dot or blank"},
      {"out/PELOX.EXE:hidden", "holds ':'"},
      {"out/PELOX\\152.EXE", "holds '\\'"},
      {"out/", "names a folder"},
      {"out/..", "names a folder"},
  };
  // Each name is refused with exit 2, and the message quotes the output exactly as given.
  for (auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto r = PackTo(c.output);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("sfx pack: " + c.output + " cannot be the package: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  // Only out and src remain, and out holds nothing.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"out", "src"}));
  EXPECT_TRUE(fs::is_empty(dir.path() + "/out"));
  // What only looks like one is a name as good as any.
  for (const char* name : {"out/CONSOLE.EXE", "out/COM10.exe", "out/NULL.exe", "out/LPT.exe"})
    EXPECT_EQ(PackTo(name).exitCode, 0) << name;
}

TEST_F(Pack, WritesANewFileAndNeverThroughALink) {
  PutProduct();
  // The package takes the place of a link at its name; the link's target stays as it was.
  std::string target = dir.path() + "/target.txt", package = dir.path() + "/p.exe";
  harness::ScratchDir::WriteFile(target, {'k', 'e', 'e', 'p'});
  // The package's path is a symbolic link to a file that must keep its four bytes.
  fs::create_symlink(target, package);
  // During the run the umask is 027, so the mode the tool asks for is cut to 0777 & ~0027 = 0750;
  // the old mask is restored at once.
  mode_t mask = umask(027);
  auto r = PackTo(package);
  umask(mask);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(harness::ReadFileBytes(target), (Bytes{'k', 'e', 'e', 'p'}));
  // The link itself was replaced by the new package rather than written through.
  EXPECT_FALSE(fs::is_symlink(package));
  EXPECT_EQ(RunTool("test " + Quote(package)).exitCode, 0);
  // Executable, as far as the umask allows, and no temporary file left beside it.
  EXPECT_EQ(fs::status(package).permissions() & fs::perms::all, fs::perms(0750));
  // Only the package, src and the link's old target remain, so no temporary file is left.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"p.exe", "src", "target.txt"}));
}

// Each candidate stub is refused with exit 2 and no package.
TEST_F(Pack, RefusesAStubThatIsNotTheInstaller) {
  PutProduct();
  std::string bin = SFX_WINDOWS_BIN_DIR;
  harness::ScratchDir::WriteFile(dir.path() + "/text.exe", {'h', 'e', 'l', 'l', 'o'});
  struct {
    const char* what;
    std::string stub;
    const char* reason;
  } cases[] = {
      {"a console program", bin + "/setup_probe.exe", "is not the installer stub"},
      {"a program with a dialog 1 and icon group 1 of its own", bin + "/resource_probe.exe",
       "its dialog 1 is not the extraction dialog"},
      {"a fuzzer's PE with no sections",
       std::string(SFX_SOURCE_DIR) + "/fuzz/corpus/pe_resources/empty_sections_at_rva_0",
       "is not the installer stub"},
      {"a text file", dir.path() + "/text.exe", "is not a Windows program"},
      {"a directory", dir.path(), "not a regular file"},
  };
  // The same output path serves every case; it must not exist after any refusal.
  for (auto& c : cases) {
    std::string package = dir.path() + "/p.exe";
    auto r =
        RunTool("pack " + Quote(src) + " -o " + Quote(package) + " --stub " + Quote(c.stub) + " --quiet");
    EXPECT_EQ(r.exitCode, 2) << c.what;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(package)) << c.what;
  }
}

// The package's file exists from the start, the archive being written into it: a stub whose
// layout cannot take the archive is refused before anything is compressed, and the file goes.
TEST_F(Pack, AStubThatCannotTakeTheArchiveLeavesNoFile) {
  PutProduct();
  Bytes stub = harness::ReadFileBytes(Stub());
  // One extra byte after the stub's last section is enough for the stub to be refused.
  stub.push_back(0);  // data after the last section, as a signature or an old trailer would be
  harness::ScratchDir::WriteFile(dir.path() + "/overlay.exe", stub);
  auto r = RunTool("pack " + Quote(src) + " -o " + Quote(dir.path() + "/p.exe") + " --stub " +
                   Quote(dir.path() + "/overlay.exe") + " --quiet");
  // Exit code 1, not 2: this stub is refused while the package is being written, not while
  // arguments are checked.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the stub has data after its last section"), std::string::npos) << r.err;
  // The package's file, already opened, is gone; only the stub copy and src remain.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"overlay.exe", "src"}));
}

// Each case replaces SETUP.EXE in the same src with something the installer could not start.
TEST_F(Pack, RefusesASetupProgramTheInstallerCouldNotStart) {
  PutProduct();
  struct {
    const char* what;
    Bytes setup;
    const char* reason;
  } cases[] = {
      {"an empty SETUP.EXE", {}, "SETUP.EXE: is empty"},
      {"a text as SETUP.EXE", Pseudo(100, 3), "SETUP.EXE: is not a Windows program"},
      {"an MZ header without PE",
       [] {
         // A program image cut to its first 0x40 bytes, the case the label calls an MZ header
         // without PE.
         Bytes b = WindowsProgram({});
         b.resize(0x40);
         return b;
       }(),
       "SETUP.EXE: is not a Windows program"},
      {"a DLL",
       fixture::Program().Characteristics(0x2102).Manifest(fixture::LevelManifest("asInvoker")).Image(),
       "SETUP.EXE: is a DLL (a library), not a program; the installer could not start it"},
  };
  // Exit 2 and no package for each replacement.
  for (auto& c : cases) {
    Put("SETUP.EXE", c.setup);
    auto r = PackTo(dir.path() + "/p.exe");
    EXPECT_EQ(r.exitCode, 2) << c.what;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir.path() + "/p.exe")) << c.what;
  }
}

// Names that are refused must appear in the message escaped, so no terminal control bytes reach
// stderr.
TEST_F(Pack, PrintsNamesEscaped) {
  PutProduct();
  // ESC starts this name, as in a terminal colour sequence.
  Put("\x1B[31mRED", {1});
  Put("A\xC2\x9B"
      "B",
      {1});                 // U+009B, the one-byte CSI of some terminals
  Put("B\x9B", {1});        // not UTF-8 at all
  Put("caf\xC3\xA9", {1});  // readable UTF-8 stays as it is
  // The names refused here make the whole pack fail with exit 2, so each is named on stderr.
  auto r = PackTo(dir.path() + "/p.exe");
  EXPECT_EQ(r.exitCode, 2);
  // ESC is printed as \x1B, the two UTF-8 bytes of U+009B each escaped, the invalid lone byte
  // escaped, and the valid accented name left as it is.
  EXPECT_NE(r.err.find("\\x1B[31mRED: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("A\\xC2\\x9BB: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("B\\x9B: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("caf\xC3\xA9: "), std::string::npos) << r.err;
  // No raw ESC or 0x9B byte may remain anywhere in the output.
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
  EXPECT_EQ(r.err.find('\x9B'), std::string::npos);
}

TEST_F(Pack, RefusesAnOversizedDirectoryBeforeReadingIt) {
  // Sparse files: the sizes are real, the disk holds nothing and no byte need be read.
  PutProduct();
  // Two files of 1 << 30 bytes each, 1 GiB apiece, made by extending empty files. With the
  // product's other files they come to more than 2 GiB.
  for (const char* name : {"HALF1.BIN", "HALF2.BIN"}) {
    Put(name, {});
    fs::resize_file(src + "/" + name, uintmax_t(1) << 30);
  }
  auto r = PackTo(dir.path() + "/p.exe");
  EXPECT_EQ(r.exitCode, 2);
  // The limit is checked from the sizes in the listing, and no package is written.
  EXPECT_NE(r.err.find("a package must stay below 2 GiB"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path() + "/p.exe"));
}

TEST_F(Pack, RefusesAStoredPackageTooLargeForTheInstallerBeforeWritingIt) {
  // Below the format's 2 GiB, above what the installer can start from: sparse, so that the
  // disk holds nothing, and refused before a byte of it is read or written.
  PutProduct();
  Put("BIG.BIN", {});
  // One file of exactly LargestPackage bytes. Stored with method 0, the package also takes the
  // stub and the archive's headers, so it exceeds that size.
  fs::resize_file(src + "/BIG.BIN", uintmax_t(pack::LargestPackage));
  // The output is under a missing folder, so the last check can see that the refusal came before
  // any folder was made.
  auto r = PackTo(dir.path() + "/new/p.exe", "--method 0");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("larger than " + pack::SizeFigure(pack::LargestPackage)), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path() + "/new"));
}

TEST_F(Pack, RefusesAFileItCannotReadAlongWithTheOtherProblems) {
  PutProduct();
  Put("SECRET.DAT", {1, 2, 3});
  Put("x.", {1});
  // SECRET.DAT becomes unreadable. x. is refused on its name, so the run has two problems of
  // different kinds.
  fs::permissions(src + "/SECRET.DAT", fs::perms::none);
  // Permissions bind only an ordinary user: as root, the command runs as nobody.
  std::string asUser;
  // As root, the tool runs under setpriv as user and group 65534 with no extra groups. The scratch
  // folders are opened to that user, so SECRET.DAT is the only file it cannot read.
  if (geteuid() == 0) {
    if (std::system("setpriv --version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "running as root without setpriv";
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(dir.path(), fs::perms(0777));
    fs::permissions(src, fs::perms(0755));
  }
  std::string package = dir.path() + "/p.exe", errors = dir.path() + "/errors";
  // std::system is called directly so the setpriv prefix can go in front; stderr is redirected
  // into a file and read back.
  int status = std::system((asUser + Quote(SFX_TOOL_PATH) + " pack " + Quote(src) + " -o " + Quote(package) +
                            " --stub " + Quote(Stub()) + " --quiet 2>" + Quote(errors))
                               .c_str());
  Bytes err = harness::ReadFileBytes(errors);
  std::string text(err.begin(), err.end());
  // WEXITSTATUS takes the tool's exit code from the status std::system returns.
  EXPECT_EQ(WEXITSTATUS(status), 2) << text;
  // Both problems are reported by the same run: reading goes on after the unreadable file.
  EXPECT_NE(text.find("SECRET.DAT: cannot be read: Permission denied"), std::string::npos) << text;
  EXPECT_NE(text.find("x.: is not a plain Windows file name"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(package));
}

// Every value the options refuse, named in the message (escaped, cut when long) with what is
// allowed, before anything is written; exit code 2.
TEST_F(Pack, RefusesBadValuesNamingThemBeforeWritingAnything) {
  PutProduct();
  // The icon's name holds ESC and BEL, and its two bytes are no icon. So the refusal names a path
  // that must itself be escaped.
  std::string icon = dir.path() + "/\x1B]0;icon\x07.ico";
  harness::ScratchDir::WriteFile(icon, {'n', 'o'});
  // The options to append and a piece of the expected message. Prompts over 60 characters are
  // quoted cut, with ..., and twenty newlines make 21 lines.
  struct Case {
    std::string options;
    std::string says;
  } cases[] = {
      {"--prompt ''", "sfx pack: --prompt '' is empty"},
      {"--prompt " + Quote("Install?\x1B]0;owned\x07"),
       "--prompt 'Install?\\x1B]0;owned\\x07' holds a control character (U+001B)"},
      {"--prompt " + Quote("a\rb"), "--prompt 'a\\x0Db' holds a control character (U+000D)"},
      {"--prompt " + Quote("caf\xC3"), "--prompt 'caf\\xC3' is not valid UTF-8"},
      {"--prompt " + Quote(std::string(1025, 'q')),
       "--prompt '" + std::string(60, 'q') + "...' is 1025 UTF-16 units long, more than the 1024 allowed"},
      {"--prompt " + Quote(std::string(20, '\n')), "has 21 lines, more than the 20"},
      {"--prompt", "--prompt needs a value"},
      {"--title " + Quote("two\nlines"), "--title 'two\\x0Alines' holds a control character (U+000A)"},
      {"--title " + Quote(std::string(129, 't')), "is 129 UTF-16 units long, more than the 128 allowed"},
      {"--title ''", "--title '' is empty"},
      {"--workdir ..", "--workdir '..' names %TEMP% or the folder above it"},
      {"--workdir " + Quote("a\\b"), "--workdir 'a\\b' is not a plain Windows file name"},
      {"--workdir CON", "--workdir 'CON' is not a plain Windows file name"},
      {"--workdir " + Quote("\xC3\x85ke"), "--workdir '\xC3\x85ke' holds characters outside ASCII"},
      {"--workdir " + std::string(35, 'w'), "is 35 characters long, more than the 34"},
      {"--workdir ''", "--workdir '' is empty"},
      {"--jobs many", "sfx pack: --jobs 'many' is not a number of threads from 1 to 256"},
      {"--jobs 0", "--jobs '0' is not a number of threads from 1 to 256"},
      {"--jobs 257", "--jobs '257' is not a number of threads from 1 to 256"},
      {"--jobs " + Quote("\x1B[2J"), "--jobs '\\x1B[2J' is not a number"},
      {"--jobs", "--jobs needs a value: a number of threads from 1 to 256"},
      {"--method 4", "--method '4' is no method: 0 (store), 1 (compress best), 2 (faster) or 3 (fastest)"},
      {"--method 11", "--method '11' is no method"},
      {"--method", "--method needs a value: 0, 1, 2 or 3"},
      {"-o ''", "-o '' names no file: give the package's path"},
      {"--stub ''", "--stub '' names no file: give the stub's path"},
      {"--product " + Quote("Acme\x1B[31m"), "--product 'Acme\\x1B[31m' holds a control character"},
      {"--product " + Quote(std::string(257, 'p')), "is 257 UTF-16 units long, more than the 256 allowed"},
      {"--copyright " + Quote("\xC2\x9B"
                              "6n"),
       "--copyright '\\xC2\\x9B6n' holds a control character"},
      {"--version " + Quote("1.\x1B[2J"), "--version '1.\\x1B[2J': each part of a version is a number"},
      {"--icon " + Quote(icon), "--icon " + dir.path() + "/\\x1B]0;icon\\x07.ico: "},
      {Quote("\x1B[2J"), "unexpected argument '\\x1B[2J'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.substr(0, 60));
    // -o comes first, so that an -o of the case's own is the one taken last.
    auto r = RunTool("pack " + Quote(src) + " -o " + Quote(dir.path() + "/p.exe") + " --stub " +
                     Quote(Stub()) + " --quiet " + c.options);
    // Every case exits 2 with its message. No raw ESC, BEL or two-byte C1 sequence may reach
    // stderr.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\xC2\x9B"), std::string::npos) << r.err;
    // No package file for any refused value.
    EXPECT_FALSE(fs::exists(dir.path() + "/p.exe"));
  }
  // Two entries remain: src and the icon file.
  auto listed = dir.List();
  EXPECT_EQ(listed.size(), 2u);  // the product and the icon, nothing written beside them
}

// A missing directory or output is named too, with the usage after it.
TEST(PackUsage, SaysWhatIsMissing) {
  struct {
    std::string args;
    const char* says;
  } cases[] = {
      {"pack", "sfx: no directory to pack: give DIR"},
      {"pack dir", "sfx: no package to write: give -o PACKAGE.exe"},
      {"pack '' -o x.exe", "sfx pack: DIR '' names no directory"},
      {"pack dir -o", "sfx pack: -o needs a value: the package's path"},
  };
  // Exit 2, with the message naming what is missing.
  for (auto& c : cases) {
    auto r = RunTool(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

// A title rewrites dialog 1's caption; a stub whose dialog 1 cannot be read strictly takes
// none, refused before anything is written, and is still packed without a title.
TEST_F(Pack, RefusesATitleForADialogItCannotRead) {
  PutProduct();
  Bytes stub = harness::ReadFileBytes(Stub());
  // The stub's dialog 1 is read and then modified below.
  auto dialog = pack::ReadResource(stub, pack::DialogType, pack::ProgressDialogId);
  ASSERT_TRUE(dialog);
  // One byte past the last control: enough for the caption rewrite to refuse this dialog.
  dialog->push_back(0x55);  // a byte after the last control, which the installer never reads
  std::string error;
  // A stub with only that dialog replaced; an empty result means the rewrite failed, with error
  // set.
  Bytes odd = pack::RewriteResources(stub, {{pack::DialogType, pack::ProgressDialogId, *dialog}}, &error);
  ASSERT_FALSE(odd.empty()) << error;
  std::string oddStub = dir.path() + "/odd.exe", package = dir.path() + "/p.exe";
  harness::ScratchDir::WriteFile(oddStub, odd);
  auto packWith = [&](const std::string& extra) {
    return RunTool("pack " + Quote(src) + " -o " + Quote(package) + " --stub " + Quote(oddStub) +
                   " --quiet " + extra);
  };
  // With --title the stub is refused, exit 2, and the message counts the extra byte.
  auto r = packWith("--title Acme");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("odd.exe: its dialog 1 cannot take the caption: it has 1 byte after its last control"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(package));
  // Without --title, the prompt and work folder still pack. The package's dialog 1 equals the
  // modified one, extra byte included, so it was copied through untouched.
  r = packWith("--prompt " + Quote("Install?") + " --workdir ACME");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(pack::ReadResource(harness::ReadFileBytes(package), pack::DialogType, pack::ProgressDialogId),
            dialog);
}

// Exit codes alone: 0 only for --help, and 2 for each missing, malformed or nonexistent argument.
TEST(PackUsage, ArgumentsAndFailures) {
  struct {
    std::string args;
    int code;
  } cases[] = {{"pack", 2},
               {"pack --help", 0},
               {"pack dir", 2},
               {"pack -o x.exe", 2},
               {"pack dir -o x.exe --method 4", 2},
               {"pack dir -o x.exe --jobs 0", 2},
               {"pack dir -o x.exe --jobs many", 2},
               {"pack dir -o x.exe --jobs", 2},
               {"pack /nonexistent -o /tmp/x.exe", 2}};
  for (auto& c : cases) EXPECT_EQ(RunTool(c.args).exitCode, c.code) << c.args;
}

// A stub path that does not exist is a read failure, exit 1, not a refused argument.
TEST(PackStub, AMissingStubIsAnIoError) {
  harness::ScratchDir dir;
  fs::create_directory(dir.path() + "/src");
  harness::ScratchDir::WriteFile(dir.path() + "/src/SETUP.EXE", WindowsProgram({1}));
  auto r = RunTool("pack " + Quote(dir.path() + "/src") + " -o " + Quote(dir.path() + "/x.exe") +
                   " --stub /nonexistent.exe");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot read the stub"), std::string::npos);
}

TEST(DosTimeStamp, RoundsOddSecondsUpAndClampsTheRange) {
  // The conversion runs in UTC, so the expected stamps do not depend on the machine's time zone.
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
  // The high 16 bits hold the date and the low 16 the time in two-second units. For 0x585D68BD:
  // 0x585D gives year 44 after 1980 (2024), month 2, day 29. 0x68BD gives hour 13, minute 5, and
  // 29 units, which is 58 seconds.
  for (auto& c : cases) EXPECT_EQ(pack::DosTimeStamp(c.t), c.stamp) << c.t;
}

}  // namespace
