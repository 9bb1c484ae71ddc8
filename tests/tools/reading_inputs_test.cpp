// What the reading commands (list, test, extract, check) take as input: a package only once it
// has passed its trailer, a bare archive only when a valid main header starts it, and only
// regular files, read no further than their size.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "pack/package_writer.h"
#include "tests/decode/bit_writer.h"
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

const char* const ReadingCommands[] = {"list", "test", "extract", "check"};

// A package in all that the reading commands look at: bytes that start like an executable (but
// hold no PE image, so the whole file is searched for the archive), the archive, the trailer.
Bytes Package() {
  Bytes bytes(256);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = bytes[0x3D] = bytes[0x3E] = bytes[0x3F] = 0;
  Bytes archive = ArchiveBuilder()
                      .MainHeader()
                      .Stored("SETUP.EXE", {1, 2, 3})
                      .Stored("B.TXT", ToBytes("bee"))
                      .End()
                      .bytes();
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  pack::AppendTrailer(bytes);
  return bytes;
}

std::string Command(const std::string& command, const std::string& input, const std::string& out) {
  return command + " " + Quote(input) + (command == "extract" ? " -C " + Quote(out) : "");
}

struct Damage {
  const char* name;
  void (*apply)(Bytes&);
};

// Every change to a package makes every reading command refuse it before it lists or writes
// a thing; a bare archive is only what starts with a valid main header.
TEST(ReadingInputs, APackageMustPassItsTrailerBeforeAnythingIsReadFromIt) {
  const Damage damages[] = {
      {"last byte flipped", [](Bytes& b) { b.back() ^= 1; }},
      {"cut after its archive", [](Bytes& b) { b.resize(b.size() - 8); }},
      {"a byte of the stub changed", [](Bytes& b) { b[100] ^= 0x40; }},
      {"MZ overwritten with the archive id",
       [](Bytes& b) {
         b[0] = 0x60;
         b[1] = 0xEA;
       }},
  };
  harness::ScratchDir dir;
  for (const Damage& d : damages) {
    Bytes package = Package();
    d.apply(package);
    dir.Write("P.EXE", package);
    for (const char* command : ReadingCommands) {
      SCOPED_TRACE(std::string(d.name) + ", " + command);
      std::string out = dir.path() + "/out";
      auto r = RunTool(Command(command, dir.path() + "/P.EXE", out));
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_NE(r.err.find("FAILED"), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("SETUP.EXE"), std::string::npos) << r.out;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

TEST(ReadingInputs, AnIntactPackageIsReadByEveryCommand) {
  harness::ScratchDir dir;
  dir.Write("P.EXE", Package());
  for (const char* command : ReadingCommands) {
    SCOPED_TRACE(command);
    auto r = RunTool(Command(command, dir.path() + "/P.EXE", dir.path() + "/out"));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    if (std::string(command) != "check") {
      EXPECT_NE(r.out.find("SETUP.EXE"), std::string::npos) << r.out;
    }
  }
  EXPECT_EQ(harness::ReadFileBytes(dir.path() + "/out/B.TXT"), ToBytes("bee"));
}

// Anything but a regular file is refused with a message at once: no abort, no endless read,
// no wait on a FIFO.
TEST(ReadingInputs, OnlyRegularFilesAreRead) {
  harness::ScratchDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() + "/folder");
  struct Case {
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {dir.path() + "/folder", "it is a directory"},
      {"/dev/zero", "not a regular file"},
      {dir.path() + "/fifo", "not a regular file"},
      {dir.path() + "/missing.exe", "cannot open"},
  };
  for (const Case& c : cases) {
    for (const char* command : ReadingCommands) {
      SCOPED_TRACE(c.path + ", " + command);
      auto r = RunTool(Command(command, c.path, dir.path() + "/out"));
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
  }
}

// A method-1 stream whose code-length code has the lengths 1, 1, 1: more than the code space.
Bytes OverfullLengthCode() {
  fixture::BitWriter w;
  w.Put(1, 16).Put(3, 5).Put(1, 3).Put(1, 3).Put(1, 3).Put(0, 2).Put(0, 16);
  return w.bytes();
}

struct FatalCase {
  const char* name;
  Bytes archive;
  const char* says;
};

// A run that ends inside an entry names it and the reason; extract removes what it had begun.
TEST(ReadingInputs, AnEntryThatEndsTheRunIsNamedAndLeavesNoFile) {
  fixture::HeaderFields damaged;
  damaged.name = "DAMAGED.BIN";
  damaged.method = 1;
  damaged.originalSize = 5000;
  damaged.fileCrc = 0;
  fixture::HeaderFields cut;
  cut.name = "CUT.BIN";
  cut.compressedSize = 20000;
  Bytes cutArchive =
      ArchiveBuilder().MainHeader().Stored("FIRST.TXT", ToBytes("one")).Entry(cut, Bytes(9000, 7)).bytes();
  const FatalCase cases[] = {
      {"code table",
       ArchiveBuilder()
           .MainHeader()
           .Stored("FIRST.TXT", ToBytes("one"))
           .Entry(damaged, OverfullLengthCode())
           .End()
           .bytes(),
       "DAMAGED.BIN: compressed data damaged: code lengths that do not fill the code space exactly"},
      {"stored data cut short", cutArchive, "CUT.BIN: extraction stopped inside this entry"},
  };
  for (const FatalCase& c : cases) {
    harness::ScratchDir dir;
    dir.Write("a.arj", c.archive);
    for (const char* command : {"test", "extract"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      auto r = RunTool(Command(command, dir.path() + "/a.arj", dir.path() + "/out"));
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("sfx: \n"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("the incomplete file was removed") != std::string::npos,
                std::string(command) == "extract")
          << r.err;
    }
    // Only the whole entry before it is left.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path() + "/out")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"FIRST.TXT"}) << c.name;
  }
}

// sfx test decodes into nothing: neither the current nor the temporary directory gets a file,
// and a temporary directory that is missing or no directory does not matter.
TEST(ReadingInputs, TestWritesNoFileAnywhere) {
  // One block of 65536 symbols of a single-symbol literal code ('A'); the zero bits after the
  // data then give blocks of zero bytes.
  fixture::BitWriter w;
  w.Put(0, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put('A', 9).Put(0, 5).Put(0, 5);
  Bytes expected(1 << 20, 0);
  std::fill(expected.begin(), expected.begin() + 65536, 'A');
  fixture::HeaderFields big;
  big.name = "BIG.BIN";
  big.method = 1;
  big.originalSize = uint32_t(expected.size());
  big.fileCrc = fixture::Crc32(expected);
  harness::ScratchDir temporary;
  harness::ScratchDir work;
  work.Write("a.arj", ArchiveBuilder().MainHeader().Entry(big, w.bytes()).End().bytes());
  work.Write("file", {});
  for (const std::string& tmpdir : {temporary.path(), work.path() + "/nowhere", work.path() + "/file"}) {
    SCOPED_TRACE("TMPDIR=" + tmpdir);
    std::string out = temporary.path() + ".out";  // beside the temporary directory, not in it
    std::string line =
        "TMPDIR=" + Quote(tmpdir) + " " + Quote(SFX_TOOL_PATH) + " test a.arj >" + Quote(out) + " 2>&1";
    int status = std::system(line.c_str());
    Bytes printed = harness::ReadFileBytes(out);
    fs::remove(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::string(printed.begin(), printed.end());
    EXPECT_NE(std::string(printed.begin(), printed.end()).find("ok         BIG.BIN"), std::string::npos);
    EXPECT_TRUE(temporary.List().empty());
    EXPECT_EQ(work.List(), (std::vector<std::string>{"a.arj", "file"}));
  }
}

// Output that cannot be written is a failure, not a success.
TEST(ReadingInputs, AnOutputErrorIsExitOne) {
  harness::ScratchDir dir;
  dir.Write("P.EXE", Package());
  for (const char* command : {"list", "test", "check", "list --help"}) {
    SCOPED_TRACE(command);
    std::string line =
        Quote(SFX_TOOL_PATH) + " " + command + " " +
        (std::string(command).find("help") == std::string::npos ? Quote(dir.path() + "/P.EXE") : "") +
        " >/dev/full 2>" + Quote(dir.path() + "/err");
    int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    Bytes printed = harness::ReadFileBytes(dir.path() + "/err");
    std::string err(printed.begin(), printed.end());
    EXPECT_NE(err.find("cannot write the output"), std::string::npos) << err;
  }
}

}  // namespace
