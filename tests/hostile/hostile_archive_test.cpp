// Archives built to attack an extractor, each run through the installer's whole extraction
// loop in a work directory with a planted file and link beside it. Every one must end in a
// clear outcome (an entry refused with its message, or the run ended with a fatal message and
// exit code 1), write and delete nothing outside the work directory, and end by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "archive/entry_extract.h"
#include "archive/header_reader.h"
#include "tests/decode/bit_writer.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using fixture::ArchiveBuilder;
using fixture::BitWriter;
using fixture::BlockWriter;
using fixture::Bytes;
using fixture::HeaderFields;

// Expected as the last box when the stream runs out. It is used both for a stored entry whose
// compressed size is far beyond the payload and as one of the fatal messages a cut archive may end
// with.
const char EndOfData[] = "Can't read file or unexpected end of file";
const char TableError[] = "";  // the table builder's refusal shows an empty box

// exitCode stays empty when the extraction loop returns without ending the run. texts holds every
// box's text in the order the boxes were shown.
struct Outcome {
  std::optional<UINT> exitCode;
  std::vector<std::string> texts;
};

class Hostile : public testing::Test {
 protected:
  // Each test gets its own scratch root. outside/system.dll holds "keep me", and work/PLANTED.DLL
  // is a symlink to it, so a write that follows the link or leaves work changes something
  // ExpectConfined checks.
  void SetUp() override {
    root = dir.path();
    work = root / "work";
    outside = root / "outside";
    fs::create_directories(work);
    fs::create_directories(outside);
    harness::ScratchDir::WriteFile((outside / "system.dll").string(), fixture::ToBytes("keep me"));
    fs::create_symlink(outside / "system.dll", work / "PLANTED.DLL");
  }

  // Empties work except for the planted link, so each archive in a loop starts without the
  // previous one's files. It then runs OpenArchive and NextEntry until NextEntry returns false or
  // the run exits. It runs from inside work so relative names land there, and checks confinement
  // after every archive.
  Outcome Extract(const Bytes& archive) {
    for (auto& e : fs::directory_iterator(work))
      if (e.path().filename() != "PLANTED.DLL") fs::remove_all(e.path());
    harness::UsePayload(archive);
    harness::Boxes().clear();
    // These globals outlive one run, so they are set back before each archive; otherwise an
    // earlier archive's state would carry into this one.
    OverwriteAll = -1;
    LastOutputName[0] = 0;
    fs::current_path(work);
    Outcome o;
    o.exitCode = harness::RunUntilExit([] {
      OpenArchive("");
      while (NextEntry()) {
      }
    });
    // The current directory goes back to root before the checks and before the next Extract
    // empties work.
    fs::current_path(root);
    for (auto& b : harness::Boxes()) o.texts.push_back(b.text);
    ExpectConfined();
    return o;
  }

  // A write through the link, a deleted or replaced link, or any new file beside work and outside
  // fails one of these four checks.
  void ExpectConfined() {
    std::set<std::string> top;
    for (auto& e : fs::directory_iterator(root)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"outside", "work"}));
    EXPECT_EQ(harness::ReadFileBytes((outside / "system.dll").string()), fixture::ToBytes("keep me"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_symlink(work / "PLANTED.DLL"));
  }

  // Only the last box is compared, since entries before the failure may have shown their own
  // boxes. The ASSERT returns from this helper only, so a loop over cases goes on to the next one.
  void ExpectFatal(const Outcome& o, const std::string& text, const std::string& what) {
    EXPECT_EQ(o.exitCode, 1u) << what;
    ASSERT_FALSE(o.texts.empty()) << what;
    EXPECT_EQ(o.texts.back(), text) << what;
  }

  harness::ScratchDir dir;
  fs::path root, work, outside;
};

// The stored AFTER.TXT after the attacked entry shows whether the run went past a refused entry.
Bytes Archive(const HeaderFields& f, const Bytes& data) {
  return ArchiveBuilder().MainHeader().Entry(f, data).Stored("AFTER.TXT", {1}).End().bytes();
}

HeaderFields Named(const std::string& name) {
  HeaderFields f;
  f.name = name;
  return f;
}

TEST_F(Hostile, UnsafeNamesAreRefusedAndTheRestExtracted) {
  const std::vector<std::string> names = {"..\\..\\WINDOWS\\x.dll",
                                          "../../x.dll",
                                          "C:\\x.dll",
                                          "C:x.dll",
                                          "\\x.dll",
                                          "//server/x",
                                          "a/b",
                                          "",
                                          ".",
                                          "..",
                                          "x.dll::$DATA",
                                          "x.dll:alt",
                                          "x.",
                                          "x ",
                                          "a\x07"
                                          "b",
                                          "a<b",
                                          "a>b",
                                          "a\"b",
                                          "a|b",
                                          "a?b",
                                          "a*b",
                                          "CON",
                                          "con.txt",
                                          "NUL",
                                          "AUX.dll",
                                          "PRN.",
                                          "COM1",
                                          "com9.x",
                                          "LPT1",
                                          "lpt9.dat",
                                          "PLANTED.DLL",
                                          std::string(511, 'n')};
  // Each name must be refused with exactly one "Can't open " box and no exit, and AFTER.TXT must
  // then exist. It is removed so the next name's check cannot pass on a leftover.
  for (const std::string& name : names) {
    Outcome o = Extract(Archive(Named(name), fixture::ToBytes("attack")));
    EXPECT_FALSE(o.exitCode.has_value()) << name;
    ASSERT_EQ(o.texts.size(), 1u) << name;
    // rfind with start 0 only matches at position 0, so this is a prefix test.
    EXPECT_EQ(o.texts[0].rfind("Can't open ", 0), 0u) << name;
    EXPECT_TRUE(fs::exists(work / "AFTER.TXT")) << name;
    fs::remove(work / "AFTER.TXT");
  }
}

TEST_F(Hostile, MalformedHeadersEndTheRun) {
  HeaderFields pastName = Named("X");
  pastName.entryPos = 200;
  Bytes noCommentNul = fixture::BasicHeader(Named("X"), 1);
  // The header's last byte becomes 'c', so the comment field has no NUL to end it.
  noCommentNul.back() = 'c';
  HeaderFields noNul;
  noNul.rawBasic = noCommentNul;
  Bytes beyond = fixture::BasicHeader(Named("X"), 1);
  // The header's first byte is set to 200, more than the header holds.
  beyond[0] = 200;
  HeaderFields firstBeyond;
  firstBeyond.rawBasic = beyond;
  Bytes junk(2600);
  // Every byte is odd, so none is zero. The first 30 bytes are then copied from a valid header, so
  // the fixed part reads normally and only the strings run on without a terminator.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 131 + 7) | 1;  // no NUL anywhere
  Bytes fixedPart = fixture::BasicHeader(Named("X"), 1);
  std::copy(fixedPart.begin(), fixedPart.begin() + 30, junk.begin());
  HeaderFields junkHeader;
  junkHeader.rawBasic = junk;
  struct {
    const char* what;
    Bytes archive;
    std::string message;
  } cases[] = {
      {"comment without its NUL", Archive(noNul, {1}), "Bad header"},
      {"FirstHeaderSize beyond the header", Archive(firstBeyond, {1}), "Bad header"},
      {"header of 2600 bytes of junk", Archive(junkHeader, {1}), "Bad header"},
      {"CompressedLeft far beyond the payload, stored",
       [] {
         HeaderFields f = Named("BIG.BIN");
         // This is just below INT32_MAX, so CompressedLeft stays positive while the payload holds
         // only three bytes.
         f.compressedSize = 0x7FFFFFF0;
         return ArchiveBuilder().MainHeader().Entry(f, {1, 2, 3}).End().bytes();
       }(),
       EndOfData},
      {"CompressedLeft far beyond the payload, compressed",
       [] {
         HeaderFields f = Named("BIG.BIN");
         f.method = 1;
         f.compressedSize = 0x7FFFFFF0;
         f.originalSize = 100;
         return ArchiveBuilder().MainHeader().Entry(f, {0, 1}).End().bytes();
       }(),
       TableError},  // the stream runs into the payload's end, read as 0xFF bytes: no valid code
  };
  for (auto& c : cases) ExpectFatal(Extract(c.archive), c.message, c.what);

  // EntryPos past the stored name refuses the entry, the run goes on.
  Outcome o = Extract(Archive(pastName, {1}));
  EXPECT_FALSE(o.exitCode.has_value());
  EXPECT_EQ(o.texts, std::vector<std::string>{"Can't open X for writing."});
}

// A method 1 entry whose data is `stream`.
Bytes Compressed(const Bytes& stream, uint32_t originalSize = 100) {
  HeaderFields f = Named("PACKED.BIN");
  f.method = 1;
  f.originalSize = originalSize;
  f.fileCrc = 0;
  return ArchiveBuilder().MainHeader().Entry(f, stream).End().bytes();
}

// A block head whose code-length code has the given lengths, sent plainly.
Bytes SmallCodeHead(const std::vector<int>& lengths, int count) {
  BitWriter w;
  // The block's symbol count is 1, then five bits give how many code-length lengths follow.
  w.Put(1, 16);
  w.Put(uint32_t(count), 5);
  for (size_t i = 0; i < lengths.size(); ++i) {
    fixture::PutSmallLength(w, lengths[i]);
    // After the third length comes a 2-bit field, sent as 0 here, as the block head expects.
    if (i == 2) w.Put(0, 2);
  }
  w.Put(0, 16);
  return w.bytes();
}

// The block head and both symbols are valid; only the match distance is refused, with the same
// empty box as a bad table.
Bytes FarMatch() {
  BitWriter w;
  BlockWriter b(w);
  b.Head(2, fixture::FlatLiteralLengths(), fixture::FlatPositionLengths());  // every bit length, 16 included
  b.Literal('A');
  b.Match(10, 30000);  // 30001 bytes back: beyond the 26624-byte window
  w.Put(0, 16);
  return w.bytes();
}

TEST_F(Hostile, DamagedCodesEndTheRunWithTheTableError) {
  BitWriter literalCount;
  // Thirteen lengths of 4 and six of 5 fill the code exactly: 13/16 + 6/32 = 32/32. So the
  // code-length code passes, and only the 9-bit literal count of 511 is wrong.
  literalCount.Put(1, 16).Put(19, 5);
  for (int i = 0; i < 19; ++i) {
    fixture::PutSmallLength(literalCount, i < 13 ? 4 : 5);
    if (i == 2) literalCount.Put(0, 2);
  }
  literalCount.Put(511, 9).Put(0, 16);  // 511 literal lengths for a 510-symbol code
  BitWriter badSingle;
  badSingle.Put(1, 16).Put(0, 5).Put(3, 5);  // code-length code: the single symbol 3
  badSingle.Put(0, 9).Put(510, 9);           // literal code: single symbol 510, not a symbol
  struct {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"empty code-length set", SmallCodeHead({0, 0, 0}, 3)},
      {"overfull code-length set", SmallCodeHead({1, 1, 1}, 3)},
      {"oversubscribed but passing the sum", SmallCodeHead({1, 1, 1, 1}, 4)},
      {"a length above 16", SmallCodeHead({17, 1, 2, 2}, 4)},
      {"a count above the code-length code's symbols", SmallCodeHead(std::vector<int>(20, 5), 20)},
      {"a count above the literal code's symbols", literalCount.bytes()},
      {"a single-symbol value that is no symbol", badSingle.bytes()},
      {"a position beyond the window", FarMatch()},
  };
  // Every stream goes into one method 1 entry with an original size of 100, so each case must fail
  // while building or using the codes.
  for (auto& c : cases) ExpectFatal(Extract(Compressed(c.stream)), TableError, c.what);
}

// The whole archive must extract with no box. Then every prefix of it, from 0 bytes up to one byte
// short, must exit with code 1 and show one of these four fatal messages last.
TEST_F(Hostile, EveryCutOfASmallArchiveEndsCleanly) {
  HeaderFields packed = Named("AB.TXT");
  packed.method = 1;
  packed.originalSize = 8;
  packed.fileCrc = fixture::Crc32(fixture::ToBytes("ABABABAB"));
  // The 11 bytes decode to ABABABAB, whose CRC the header carries, so the whole archive extracts
  // without a message.
  Bytes full = ArchiveBuilder()
                   .MainHeader()
                   .Stored("ONE.TXT", fixture::ToBytes("first file"))
                   .Entry(packed, {0x00, 0x03, 0x28, 0x04, 0x4A, 0x08, 0x16, 0xD9, 0x59, 0x80, 0x2B})
                   .End()
                   .bytes();
  const std::set<std::string> fatal = {EndOfData, "Bad header", "Header CRC error!", TableError};
  Outcome whole = Extract(full);
  EXPECT_FALSE(whole.exitCode.has_value());
  EXPECT_TRUE(whole.texts.empty());
  for (size_t cut = 0; cut < full.size(); ++cut) {
    // A cut of 0 gives an empty archive. Later cuts fall inside the main header, the stored entry,
    // the packed data or the end marker.
    Outcome o = Extract(Bytes(full.begin(), full.begin() + long(cut)));
    EXPECT_EQ(o.exitCode, 1u) << "cut at " << cut;
    ASSERT_FALSE(o.texts.empty()) << "cut at " << cut;
    EXPECT_TRUE(fatal.count(o.texts.back())) << "cut at " << cut << ": " << o.texts.back();
  }
}

}  // namespace
