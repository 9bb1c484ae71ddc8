// What Windows shows of a package: sfx pack's version resource and icon, read back by pefile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/icon_resource.h"
#include "pack/version_resource.h"
#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using harness::Quote;
using harness::RunTool;
using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v as two bytes, low byte first; any higher bits are cut off by the
// uint8_t casts. For example, 0x1234 is written as 0x34 then 0x12.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Writes a 32-bit little-endian value as two Put16 calls, low half first. For example, 40 becomes
// 28 00 00 00.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An icon image as .ico files hold it: BITMAPINFOHEADER (height counts colour and mask rows),
// palette, colour rows, 1-bit mask rows, every row padded to 4 bytes.
Bytes BitmapImage(int size, int depth) {
  Bytes b;
  // The header-size field opens the header, and 40 is the size of a BITMAPINFOHEADER.
  Put32(b, 40);
  Put32(b, uint32_t(size));
  // The height is doubled because it counts the colour rows and the mask rows together, so a
  // 32-pixel icon says 64.
  Put32(b, uint32_t(2 * size));
  Put16(b, 1);
  Put16(b, uint32_t(depth));
  // The six zero words fill the rest of the 40-byte header: 4 + 4 + 4 + 2 + 2 = 16 bytes are
  // written so far, and 24 more make 40.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  // Only depths up to 8 carry a palette, of 2^depth four-byte entries. Depth 4 gives 16 entries,
  // or 64 bytes, and depth 32 gives none.
  if (depth <= 8)
    for (int i = 0; i < (1 << depth); ++i) Put32(b, uint32_t(i * 0x010203));
  // Each row is rounded up to whole 32-bit words. For size 32 at depth 4, 128 bits give 16 bytes;
  // the mask row's 32 bits give 4. BitmapImage(32, 4) is therefore 40 + 64 + 16*32 + 4*32 = 744
  // bytes.
  size_t row = size_t((size * depth + 31) / 32 * 4), maskRow = size_t((size + 31) / 32 * 4);
  // The pixel and mask bytes are a fixed pattern, so every call gives the same bytes and the CRCs
  // compared later are repeatable.
  for (size_t i = 0; i < row * size_t(size); ++i) b.push_back(uint8_t(i * 7));
  for (size_t i = 0; i < maskRow * size_t(size); ++i) b.push_back(uint8_t(i % 3 ? 0 : 0xF0));
  return b;
}

// Holds the eight-byte PNG signature and then 200 filler bytes, 208 in all.
Bytes PngImage() {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 200; ++i) b.push_back(uint8_t(i));
  return b;
}

// Describes one directory entry: one pixel size used for both width and height, the bit depth, and
// the bytes stored at the entry's offset.
struct IcoImage {
  int size, depth;
  Bytes data;
};

// Lays out a 6-byte header (reserved 0, type 1, image count), then a 16-byte entry per image, then
// each image's data in the same order.
Bytes IcoFile(const std::vector<IcoImage>& images) {
  Bytes b;
  Put16(b, 0);
  // Type 1 marks an icon; the cursor case below rewrites this word to 2.
  Put16(b, 1);
  Put16(b, uint32_t(images.size()));
  // The first image starts after the header and all the entries. One image gives 6 + 16 = 22, and
  // three give 54.
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const IcoImage& i : images) {
    b.push_back(uint8_t(i.size & 0xFF));  // 256 is written as 0
    b.push_back(uint8_t(i.size & 0xFF));
    // The colour-count byte is 2^depth below 8 bits and 0 otherwise, so depth 4 writes 16.
    b.push_back(i.depth < 8 ? uint8_t(1 << i.depth) : 0);
    b.push_back(0);
    // The entry ends with planes, bit count, byte size and offset. The offset field therefore sits
    // at bytes 12 to 15 of each entry, which is byte 18 of the file for the first entry.
    Put16(b, 1);
    Put16(b, uint32_t(i.depth));
    Put32(b, uint32_t(i.data.size()));
    Put32(b, offset);
    // Offsets grow by each image's size, so the images lie back to back with no gaps or overlap.
    offset += uint32_t(i.data.size());
  }
  for (const IcoImage& i : images) b.insert(b.end(), i.data.begin(), i.data.end());
  return b;
}

TEST(VersionNumber, OneToFourNumbersUpTo65535) {
  struct Case {
    const char* text;
    std::array<uint16_t, 4> parts;
    const char* shown;
  };
  const Case good[] = {
      {"1", {1, 0, 0, 0}, "1"},
      {"1.52", {1, 52, 0, 0}, "1.52"},
      {"2.0.1", {2, 0, 1, 0}, "2.0.1"},
      {"65535.0.0.65535", {65535, 0, 0, 65535}, "65535.0.0.65535"},
      {"01.002", {1, 2, 0, 0}, "1.2"},
      // Leading zeros change no number, however many there are.
      {"00001", {1, 0, 0, 0}, "1"},
      {"000001.0000002", {1, 2, 0, 0}, "1.2"},
      {"0000000000065535", {65535, 0, 0, 0}, "65535"},
      {"000", {0, 0, 0, 0}, "0"},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto v = pack::ParseVersion(c.text, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->parts, c.parts);
    EXPECT_EQ(v->text, c.shown);
  }
  // These cover empty numbers, a fifth number, signs, spaces, letters, and values above 65535 even
  // when they are padded with leading zeros.
  for (const char* bad : {"", "1.", ".1", "1..2", "1.2.3.4.5", "65536", "1.-2", "+1", "1 .2", "v1", "123456",
                          "1.2.3.4.", "0065536", "00x1"}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(pack::ParseVersion(bad, &error));
    // A refusal must always say why.
    EXPECT_FALSE(error.empty());
  }
}

TEST(VersionText, PrintableUtf8UpTo256Utf16Units) {
  // Each four-byte UTF-8 character is a surrogate pair in UTF-16, so 128 of them make exactly 256
  // units, the limit.
  std::string emoji128;
  for (int i = 0; i < 128; ++i) emoji128 += "\xF0\x9F\x93\xA6";
  for (const std::string& good :
       std::vector<std::string>{"Pelox", "Kvorlan f\xC3\xB6r Windows", "\xC2\xA9 2026 Brantor",
                                "\xF0\x9F\x93\xA6 box", std::string(256, 'x'), emoji128}) {
    std::string error;
    EXPECT_TRUE(pack::CheckVersionText(good, &error)) << good << ": " << error;
  }
  struct Case {
    std::string text;
    const char* why;
  };
  // Each bad text's error must contain its why string, so the right check has to be the one that
  // fired.
  const Case bad[] = {
      {"", "empty"},
      {"a\tb", "control"},
      {"a\nb", "control"},
      {"a\x7F", "control"},
      {"a\xC2\x85", "control"},  // U+0085, a C1 control
      {"\xFF", "UTF-8"},
      {"\xC0\xAF", "UTF-8"},      // an overlong '/'
      {"\xED\xA0\x80", "UTF-8"},  // a surrogate
      {"caf\xC3", "UTF-8"},       // cut inside a character
      {std::string(257, 'x'), "is 257 UTF-16 units long, more than the 256 allowed"},
      // 128 characters outside the Basic Multilingual Plane and one more: 258 units.
      {[] {
         // 129 characters at two units each make 258 units.
         std::string s;
         for (int i = 0; i < 129; ++i) s += "\xF0\x9F\x93\xA6";
         return s;
       }(),
       "is 258 UTF-16 units long"},
  };
  for (const Case& c : bad) {
    std::string error;
    EXPECT_FALSE(pack::CheckVersionText(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST(IconFile, WhatIsNotAnIconIsRefusedWithTheReason) {
  // This file holds one 32x32 4-bit bitmap, 22 + 744 = 766 bytes; every broken case below is
  // derived from it.
  Bytes good = IcoFile({{32, 4, BitmapImage(32, 4)}});
  Bytes noImages = IcoFile({});
  Bytes outside = good;
  outside[6 + 12] = 0xF0;  // the image's offset past the end
  // The length is right, but the data opens with neither a 40-byte header nor the PNG signature.
  Bytes neither = IcoFile({{32, 4, Bytes(100, 'x')}});
  Bytes shared = good;  // a second entry pointing at the first one's data
  // The count word at byte 4 becomes 2.
  shared[4] = 2;
  // Copies the 16-byte entry at bytes 6 to 21 into place after it, so a second entry now follows
  // the first.
  shared.insert(shared.begin() + 22, shared.begin() + 6, shared.begin() + 22);
  // Both offset fields, at bytes 18 and 34, are set to 38, where the data now starts (6 + 2*16).
  // Both entries then claim the same bytes.
  for (int i = 0; i < 4; ++i) shared[18 + i] = shared[34 + i] = uint8_t((38 >> (8 * i)) & 0xFF);
  Bytes png = PngImage();
  struct Case {
    const char* what;
    Bytes file;
    const char* why;
  };
  const Case cases[] = {
      {"empty file", {}, "no icon header"},
      {"a PNG file", png, "no icon header"},
      {"a cursor",
       [&] {
         Bytes c = good;
         // The type word 2 marks a cursor, and it is refused with the same reason as a file with
         // no icon header.
         c[2] = 2;
         return c;
       }(),
       "no icon header"},
      {"no images", noImages, "no image"},
      {"directory cut", Bytes(good.begin(), good.begin() + 12), "cut short"},
      {"image outside", outside, "outside the file"},
      {"image of text", neither, "neither a bitmap nor a PNG"},
      {"shared image", shared, "overlaps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(pack::ParseIconFile(c.file, &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  // The untouched file still parses, so each failure above comes only from its change.
  std::string error;
  EXPECT_TRUE(pack::ParseIconFile(good, &error)) << error;
}

// A file of `count` images, each the least a PNG image can be.
Bytes IcoOfImages(size_t count) {
  // Cutting to 12 bytes keeps the signature and 4 filler bytes.
  Bytes png = PngImage();
  png.resize(12);
  // IcoFile gives each copy its own bytes, so the images do not overlap and only their number can
  // be refused.
  std::vector<IcoImage> images(count, IcoImage{16, 32, png});
  return IcoFile(images);
}

TEST(IconFile, AtMost4096Images) {
  std::string error;
  EXPECT_TRUE(pack::ParseIconFile(IcoOfImages(4096), &error)) << error;
  // 65535 is the largest count the 16-bit header word can hold.
  for (size_t count : {4097, 65535}) {
    SCOPED_TRACE(count);
    EXPECT_FALSE(pack::ParseIconFile(IcoOfImages(count), &error));
    EXPECT_EQ(error, "the icon file holds " + std::to_string(count) +
                         " images, more than the 4096 a package takes (common PE readers refuse a resource "
                         "directory of so many)");
  }
}

// --icon reads a regular file only, to the size it had when opened: nothing that would
// block (a FIFO, a terminal), never end (/dev/zero) or is no file at all.
TEST(IconPath, OnlyARegularFileIsRead) {
  harness::ScratchDir dir;
  std::string src = dir.path() + "/src";
  fs::create_directory(src);
  // The source holds one program, so a run can fail only because of --icon.
  harness::ScratchDir::WriteFile(src + "/SETUP.EXE", harness::WindowsProgram(Bytes(5000, 's')));
  std::string stub = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
  fs::create_directory(dir.path() + "/icons.ico");
  std::string fifo = dir.path() + "/fifo.ico";
  // A FIFO with no writer: each case must end in a refusal, not a hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The expected message for this symlink is the same as for /dev/zero itself, so the target is
  // what gets judged.
  fs::create_symlink("/dev/zero", dir.path() + "/zero.ico");
  struct {
    std::string icon;
    const char* why;
  } cases[] = {
      {dir.path() + "/icons.ico", "cannot open: it is a directory"},
      {fifo, "cannot open: not a regular file"},
      {"/dev/zero", "cannot open: not a regular file"},
      {dir.path() + "/zero.ico", "cannot open: not a regular file"},
      {"/dev/null", "cannot open: not a regular file"},
      {dir.path() + "/none.ico", "cannot open: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    // Each case must exit with 2, print the option, the path and the reason, and leave no P.EXE
    // behind.
    auto r = RunTool("pack " + Quote(src) + " -o P.EXE --stub " + Quote(stub) + " --icon " + Quote(c.icon));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("sfx pack: --icon " + c.icon + ": " + c.why), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() + "/P.EXE"));
  }
  // Any name of a regular file, UTF-8 included.
  dir.Write("ikon-\xC3\xA5.ico", IcoFile({{32, 4, BitmapImage(32, 4)}}));
  // The icon is named by a relative path containing non-ASCII bytes, and the run must succeed.
  auto r =
      RunTool("pack " + Quote(src) + " -o P.EXE --quiet --stub " + Quote(stub) + " --icon ikon-\xC3\xA5.ico");
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

class Branding : public testing::Test {
 protected:
  // Skips when pefile is missing, and fails when the Windows stub is not built, before any scratch
  // source is made.
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import pefile' 2>/dev/null") != 0)
      GTEST_SKIP() << "python3-pefile is not installed (scripts/install-deps.sh installs it)";
    stub_ = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
    ASSERT_TRUE(fs::exists(stub_)) << stub_ << " is missing: build the Windows side first (make windows)";
    src_ = dir_.path() + "/src";
    fs::create_directory(src_);
    harness::ScratchDir::WriteFile(src_ + "/SETUP.EXE", harness::WindowsProgram(Bytes(5000, 's')));
  }
  // Puts the options last, after --quiet, so an empty string adds no option.
  harness::ToolResult Pack(const std::string& options) {
    return RunTool("pack " + Quote(src_) + " -o " + Quote(dir_.path() + "/P.EXE") + " --stub " +
                   Quote(stub_) + " --quiet " + options);
  }
  // pefile's reading of a file, one line per fact (see branding_dump.py).
  std::string Dump(const std::string& path) {
    // Merges stderr into the output, so a script failure shows in the assertion message.
    std::string command = "/usr/bin/python3 " + std::string(SFX_SOURCE_DIR) +
                          "/tests/pack/branding_dump.py " + Quote(path) + " 2>&1";
    return harness::CommandOutput(command);
  }
  harness::ScratchDir dir_;
  std::string stub_, src_;
};

TEST_F(Branding, VersionResourceIsTheProductsWhenNamed) {
  auto r = Pack(
      "--product 'Pelox' --version 1.52.0.7 --company 'Kvorlan AB' --copyright '\xC2\xA9 2026 Kvorlan AB' "
      "--description 'Pelox 1.52 installer'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string dump = Dump(dir_.path() + "/P.EXE");
  // Each line must appear exactly, including the newline, so a value with trailing text would not
  // match.
  for (const char* line :
       {"fixed file 1.52.0.7\n", "fixed product 1.52.0.7\n", "string 000004B0 CompanyName=Kvorlan AB\n",
        "string 000004B0 FileDescription=Pelox 1.52 installer\n", "string 000004B0 FileVersion=1.52.0.7\n",
        "string 000004B0 LegalCopyright=\xC2\xA9 2026 Kvorlan AB\n", "string 000004B0 ProductName=Pelox\n",
        "string 000004B0 ProductVersion=1.52.0.7\n", "var Translation=0x0000 0x04b0\n"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
  // The test command must still accept the package after the resources were written.
  auto t = RunTool("test " + Quote(dir_.path() + "/P.EXE"));
  EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
}

TEST_F(Branding, ProductNameIsTheDescriptionUnlessOneIsGivenAndTheStubsOwnIsNeutral) {
  struct Case {
    const char* options;
    std::vector<std::string> shows, hides;
  };
  const Case cases[] = {
      {"--product Pelox --version 2",
       {"fixed file 2.0.0.0\n", "FileDescription=Pelox\n", "ProductName=Pelox\n", "FileVersion=2\n"},
       {"CompanyName", "LegalCopyright"}},
      {"--company 'Kvorlan AB'",
       {"fixed file 0.0.0.0\n", "FileDescription=Installer\n", "CompanyName=Kvorlan AB\n"},
       {"ProductName", "FileVersion"}},
      {"",
       {"fixed file 0.0.0.0\n", "string 000004B0 FileDescription=Installer\n"},
       {"ProductName", "CompanyName"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto r = Pack(c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string dump = Dump(dir_.path() + "/P.EXE");
    for (const std::string& s : c.shows) EXPECT_NE(dump.find(s), std::string::npos) << s << dump;
    for (const std::string& s : c.hides) EXPECT_EQ(dump.find(s), std::string::npos) << s << dump;
  }
}

TEST_F(Branding, BadValuesAreRefusedWithExitTwo) {
  struct Case {
    const char* options;
    const char* says;
  };
  // An empty --version fails the range check, not an emptiness check, and a trailing --description
  // with nothing after it needs a value.
  const Case cases[] = {
      {"--version 1.2.3.4.5", "--version '1.2.3.4.5': a version has at most 4 numbers"},
      {"--version 70000", "from 0 to 65535"},
      {"--version ''", "from 0 to 65535"},
      {"--product ''", "--product '' must not be empty"},
      {"--company \"$(printf 'A\\tB')\"", "control character"},
      {"--copyright \"$(printf '\\377')\"", "not valid UTF-8"},
      {"--description", "--description needs a value"},
      {"--icon /nonexistent/app.ico", "--icon /nonexistent/app.ico: cannot open: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto r = Pack(c.options);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() + "/P.EXE"));
  }
}

// The installer's texts and the progress dialog's caption, as pefile finds them.
TEST_F(Branding, InstallerTextsAndCaptionAreThePublishers) {
  // The stub's caption is read first, so the first case can check that an unbranded package keeps
  // it.
  std::string stubDialog;
  {
    // The stub's own dialog 1 caption, as pefile reads it from the stub.
    std::string dump = Dump(stub_);
    size_t at = dump.find("dialog 1 caption=");
    ASSERT_NE(at, std::string::npos) << dump;
    // Keeps the line from the key up to, but not including, its newline.
    stubDialog = dump.substr(at, dump.find('\n', at) - at);
  }
  EXPECT_EQ(stubDialog, "dialog 1 caption=\"Brantor Self-Extractor\"");
  struct Case {
    std::string options;
    std::vector<std::string> shows;
  };
  // With no options, the defaults stand, including the work directory PELOX$. The second case
  // shows each CRLF pair of --prompt as a single \n and puts --title into both the texts caption
  // and dialog 1. The third shows --product leaving the work directory unchanged.
  const Case cases[] = {
      {"",
       {"texts entries 1\n",
        "texts question=\"Du \xC3\xA4r p\xC3\xA5 v\xC3\xA4g att installera Pelox 1.52, Kvorlan f\xC3\xB6r "
        "Windows,\\nsvensk standardversion.\\n\\nVill du forts\xC3\xA4tta?\"\n",
        "texts caption=\"Brantor Self-Extractor\"\n", "texts workdir=\"PELOX$\"\n",
        "texts parts 4 rest \"\"\n", stubDialog + "\n"}},
      {"--prompt " +
           Quote("\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x82\xD1\x8C "
                 "Acme?\r\n\r\n\xF0\x9F\x93\xA6") +
           " --title " +
           Quote("Acme \xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xA9") +
           " --workdir 'Acme 2.0'",
       {"texts entries 1\n",
        "texts question=\"\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x82\xD1\x8C "
        "Acme?\\n\\n\xF0\x9F\x93\xA6\"\n",
        "texts caption=\"Acme \xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xA9\"\n",
        "texts workdir=\"Acme 2.0\"\n", "texts parts 4 rest \"\"\n",
        "dialog 1 caption=\"Acme "
        "\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xA9\"\n"}},
      {"--title Acme --product Pelox",
       {"texts caption=\"Acme\"\n", "texts workdir=\"PELOX$\"\n", "dialog 1 caption=\"Acme\"\n",
        "ProductName=Pelox\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto r = Pack(c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string dump = Dump(dir_.path() + "/P.EXE");
    for (const std::string& s : c.shows) EXPECT_NE(dump.find(s), std::string::npos) << s << dump;
    // Each branded package must still pass the test command.
    auto t = RunTool("test " + Quote(dir_.path() + "/P.EXE"));
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
  }
}

TEST_F(Branding, IconReplacesGroupOneAndItsImages) {
  // The three images are a 16x16 4-bit bitmap, a 48x48 32-bit bitmap, and a PNG declared as 256,
  // which IcoFile writes as 0.
  Bytes small = BitmapImage(16, 4), big = BitmapImage(48, 32), png = PngImage();
  Bytes ico = IcoFile({{16, 4, small}, {48, 32, big}, {256, 32, png}});
  dir_.Write("app.ico", ico);
  auto r = Pack("--icon " + Quote(dir_.path() + "/app.ico") + " --product Pelox");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string dump = Dump(dir_.path() + "/P.EXE");
  auto crc = [&](const Bytes& b) {
    // The same CRC-32 as python's zlib.crc32.
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t x : b) {
      c ^= x;
      // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the reflected
      // polynomial is XORed only after a 1 is shifted out.
      for (int k = 0; k < 8; ++k) c = c >> 1 ^ (0xEDB88320u & (0u - (c & 1)));
    }
    char t[16];
    std::snprintf(t, sizeof t, "%08x", ~c);
    return std::string(t);
  };
  // The stub's two images are gone; the three new ones take ids 1 to 3, in the file's order.
  EXPECT_NE(dump.find("icon ids 1 2 3\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("group 1 count 3\n"), std::string::npos) << dump;
  // Each line ties the group entry's size and depth to the icon id, that resource's data length
  // and its CRC, so each image must be copied unchanged and under its own id.
  for (const std::string& line : {"group 1 image 16x16 bpp 4 size " + std::to_string(small.size()) +
                                      " id 1 data " + std::to_string(small.size()) + " crc " + crc(small),
                                  "group 1 image 48x48 bpp 32 size " + std::to_string(big.size()) +
                                      " id 2 data " + std::to_string(big.size()) + " crc " + crc(big),
                                  "group 1 image 256x256 bpp 32 size " + std::to_string(png.size()) +
                                      " id 3 data " + std::to_string(png.size()) + " crc " + crc(png)})
    EXPECT_NE(dump.find(line + "\n"), std::string::npos) << line << "\n" << dump;
  EXPECT_NE(dump.find("ProductName=Pelox"), std::string::npos) << dump;
  auto t = RunTool("test " + Quote(dir_.path() + "/P.EXE"));
  EXPECT_EQ(t.exitCode, 0) << t.out << t.err;

  // One image in place of the stub's two: the second is removed, not left behind.
  dir_.Write("one.ico", IcoFile({{32, 4, BitmapImage(32, 4)}}));
  // A one-image icon must leave only id 1, so the stub's second image is dropped.
  ASSERT_EQ(Pack("--icon " + Quote(dir_.path() + "/one.ico")).exitCode, 0);
  dump = Dump(dir_.path() + "/P.EXE");
  EXPECT_NE(dump.find("icon ids 1\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("group 1 count 1\n"), std::string::npos) << dump;
}

// As many images as a package takes: a resource directory that PE readers (pefile here) walk
// whole. One more is refused before anything is written.
TEST_F(Branding, AnIconOfTheMostImagesIsReadWhole) {
  // There are 4096 images of 12 bytes each, the most ParseIconFile accepts.
  dir_.Write("most.ico", IcoOfImages(4096));
  auto r = Pack("--icon " + Quote(dir_.path() + "/most.ico"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string dump = Dump(dir_.path() + "/P.EXE");
  EXPECT_NE(dump.find("group 1 count 4096\n"), std::string::npos) << dump.substr(0, 2000);
  // The last id, 4096, must carry the full 12 bytes, so the whole directory was written and read.
  EXPECT_NE(dump.find(" id 4096 data 12 "), std::string::npos) << dump.substr(0, 2000);
  EXPECT_EQ(RunTool("test " + Quote(dir_.path() + "/P.EXE")).exitCode, 0);
  // Removing the file lets the check below show that the refused run wrote nothing.
  fs::remove(dir_.path() + "/P.EXE");
  dir_.Write("more.ico", IcoOfImages(4097));
  r = Pack("--icon " + Quote(dir_.path() + "/more.ico"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("the icon file holds 4097 images, more than the 4096"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_.path() + "/P.EXE"));
}

TEST_F(Branding, AFileThatIsNoIconIsRefusedClearly) {
  dir_.Write("logo.png", PngImage());
  // A bare PNG has no icon header, so the error names the path and says it is not an .ico.
  auto r = Pack("--icon " + Quote(dir_.path() + "/logo.png"));
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("sfx pack: --icon " + dir_.path() + "/logo.png: not an icon file (.ico)"),
            std::string::npos)
      << r.err;
}

}  // namespace
