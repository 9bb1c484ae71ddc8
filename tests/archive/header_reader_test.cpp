/*
 * Tests the archive header layer on payloads built in memory: the search for the first valid
 * header id, reading a basic header into the global fields, the fatal paths that end the run with
 * a message box, opening an archive, and skipping entry data. Each test loads its bytes with
 * harness::UsePayload, then builds the CRC table and opens the payload stream before any header
 * call, because header checks compare CRCs and read through ArchiveStream. Fatal paths run under
 * harness::RunUntilExit, which returns the exit code. harness::Boxes records the boxes shown, so a
 * test can check both the exit and the message.
 */
#include "archive/header_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive/crc_output.h"
#include "archive/entry_extract.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"

namespace {

using fixture::ArchiveBuilder;
using fixture::Bytes;
using fixture::HeaderFields;

// Text of the box shown when a read runs past the payload's end; the search, header and open tests
// all expect it.
const char EndOfData[] = "Can't read file or unexpected end of file";

// The CRC table is built before opening because both the search and ReadHeader compare CRCs; the
// stream is also stored in ArchiveStream, the global the header code reads from.
PayloadStream* Open(const Bytes& bytes) {
  harness::UsePayload(bytes);
  BuildCrcTable();
  ArchiveStream = OpenPayloadStream("", "rb");
  return ArchiveStream;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A main header, one stored entry A.TXT holding "hello", and the end marker: the smallest archive
// the search and open tests look for.
Bytes SmallArchive() {
  return ArchiveBuilder().MainHeader().Stored("A.TXT", fixture::ToBytes("hello")).End().bytes();
}

// A header id with a plausible size whose bytes or CRC are wrong, as stray data may hold.
Bytes StrayId(uint16_t size, bool goodCrc) {
  // Sizes over 2601 get only 8 body bytes, so a candidate claiming 3000 bytes takes 4 + 8 + 4 = 16
  // bytes in front of the archive.
  Bytes basic(size <= 2601 ? size : 8, 0x11);
  Bytes b = Cat({0x60, 0xEA, uint8_t(size), uint8_t(size >> 8)}, basic);
  // Flipping the lowest bit makes the stored CRC differ from the body's real CRC-32.
  uint32_t crc = fixture::Crc32(basic) ^ (goodCrc ? 0 : 1);
  // The CRC is stored little-endian after the body.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(crc >> (8 * i)));
  return b;
}

// found is the offset FindArchiveHeader must return, or -1 when there is none.
struct SearchCase {
  const char* what;
  Bytes payload;
  int32_t found;
};

// Lets gtest name a failing case by its description instead of dumping its bytes.
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.what;
}

class ArchiveSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(ArchiveSearch, FindsTheFirstValidHeader) {
  const SearchCase& c = GetParam();
  PayloadStream* s = Open(c.payload);
  int32_t p = FindArchiveHeader(s);
  EXPECT_EQ(p, c.found) << c.what;
  // On success the stream must stand at the header's first byte, ready for ReadHeader.
  if (p >= 0) {
    EXPECT_EQ(StreamTell(s), p);
  }
  // No case here, not even one with a rejected candidate, may show a box.
  EXPECT_TRUE(harness::Boxes().empty());
}

// The offsets trace the rules. A size over 2600 is passed over, so the archive is found at 16. A
// 2601-byte body is rejected even with a good CRC (4 + 2601 + 4 = 2609). A bad CRC skips 4 + 6 + 4
// = 14 bytes. A lone 0x60 must not hide the id that starts at 1. A header at 499999 is found, but
// one at 500000 lies beyond the search.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveSearch,
    testing::Values(
        SearchCase{"archive at the start", SmallArchive(), 0},
        SearchCase{"bytes before the archive", Cat(fixture::ToBytes("MZ junk"), SmallArchive()), 7},
        SearchCase{"stray id with a size over 2600", Cat(StrayId(3000, true), SmallArchive()), 16},
        SearchCase{"stray id of 2601 bytes with a good CRC", Cat(StrayId(2601, true), SmallArchive()), 2609},
        SearchCase{"stray id with a wrong CRC", Cat(StrayId(6, false), SmallArchive()), 14},
        SearchCase{"0x60 0x60 0xEA", Cat({0x60}, SmallArchive()), 1},
        SearchCase{"archive starting just before the limit", Cat(Bytes(499999, 0), SmallArchive()), 499999},
        SearchCase{"archive at the limit", Cat(Bytes(500000, 0), SmallArchive()), -1},
        SearchCase{"no header at all", Bytes(100, 0x60), -1}, SearchCase{"empty payload", {}, -1}),
    [](const auto& test) { return "case" + std::to_string(test.index); });

TEST(ArchiveSearch, CandidateRunningPastTheEndIsFatal) {
  // The size promises 16 bytes, only 3 follow: the CRC read hits the end.
  PayloadStream* s = Open({0, 0, 0x60, 0xEA, 16, 0, 1, 2, 3});
  // The size of 16 is plausible, so the candidate is read rather than passed over, and running out
  // of bytes during that read ends the run with exit code 1.
  EXPECT_EQ(harness::RunUntilExit([&] { FindArchiveHeader(s); }), 1u);
  ASSERT_EQ(harness::Boxes().size(), 1u);
  EXPECT_EQ(harness::Boxes()[0].text, EndOfData);
}

// Each field gets a distinct value, so a field read from the wrong offset shows up as a mismatch.
TEST(ReadHeader, TakesEveryField) {
  HeaderFields f;
  f.archiverVersion = 6;
  f.extractVersion = 2;
  f.hostOs = 3;
  f.flags = 0x10;
  f.method = 3;
  f.fileType = 1;
  f.timeStamp = 0x12345678;
  f.compressedSize = 0x100;
  f.originalSize = 0x2000;
  f.fileCrc = 0xDEADBEEF;
  f.entryPos = 4;
  f.fileMode = 0x21;
  f.hostData = 0x7;
  f.name = "DIR/FILE.DAT";
  f.comment = "remark";
  PayloadStream* s = Open(fixture::Header(f, 0));
  ASSERT_EQ(ReadHeader(s), 1);
  // 30 is the length of the fixed fields before the name.
  EXPECT_EQ(FirstHeaderSize, 30);
  EXPECT_EQ(ArchiverVersion, 6);
  EXPECT_EQ(ExtractVersion, 2);
  EXPECT_EQ(HostOs, 3);
  EXPECT_EQ(ArchiveFlags, 0x10);
  EXPECT_EQ(Method, 3);
  EXPECT_EQ(FileType, 1);
  EXPECT_EQ(TimeStamp, 0x12345678u);
  // The entry's compressed size becomes CompressedLeft, the count of data bytes still to read.
  EXPECT_EQ(CompressedLeft, 0x100);
  EXPECT_EQ(OriginalSize, 0x2000);
  EXPECT_EQ(FileCrc, 0xDEADBEEFu);
  EXPECT_EQ(EntryPos, 4);
  EXPECT_EQ(FileMode, 0x21);
  EXPECT_EQ(HostData, 7);
  EXPECT_STREQ(FileName, "DIR/FILE.DAT");
  EXPECT_STREQ(FileComment, "remark");
  EXPECT_EQ(StreamTell(s), int32_t(s->size));  // at the entry's data
}

// 0xF0 and 0x90 have the high bit set; read through a signed char they would come out negative.
TEST(ReadHeader, MethodAndFileTypeAreNotSignExtended) {
  HeaderFields f;
  f.method = 0xF0;
  f.fileType = 0x90;
  Open(fixture::Header(f, 0));
  ASSERT_EQ(ReadHeader(ArchiveStream), 1);
  EXPECT_EQ(Method, 0xF0);
  EXPECT_EQ(FileType, 0x90);
}

TEST(ReadHeader, SkipsExtendedHeaders) {
  HeaderFields f;
  // Two extended headers of 5 and 256 bytes follow the basic header; ReadHeader must skip both and
  // stop at the data byte 0x42.
  f.extended = {Bytes(5, 0xAA), Bytes(0x100, 0xBB)};
  Bytes data = {0x42};
  PayloadStream* s = Open(Cat(fixture::Header(f, 1), data));
  ASSERT_EQ(ReadHeader(s), 1);
  EXPECT_EQ(StreamGetByte(s), 0x42);
}

TEST(ReadHeader, EndMarkerLeavesTheFieldsAlone) {
  HeaderFields f;
  f.name = "KEEP.ME";
  f.fileCrc = 77;
  // A header id with size 0 ends the archive: ReadHeader returns 0 and the previous entry's
  // globals stay as they were.
  PayloadStream* s = Open(Cat(fixture::Header(f, 0), {0x60, 0xEA, 0, 0}));
  ASSERT_EQ(ReadHeader(s), 1);
  EXPECT_EQ(ReadHeader(s), 0);
  EXPECT_STREQ(FileName, "KEEP.ME");
  EXPECT_EQ(FileCrc, 77u);
}

TEST(ReadHeader, HighBitsAreKeptOnlyForHostOsTwo) {
  for (uint8_t os : {0, 1, 2, 3}) {
    HeaderFields f;
    f.hostOs = os;
    // 0xC1 with the high bit cleared is 0x41, 'A', so for host OSes other than 2 the name reads
    // A.TXT.
    f.name = "\xC1.TXT";
    f.comment = "\xE9t\xE9";  // 0xE9 masked is 'i'
    Open(fixture::Header(f, 0));
    ASSERT_EQ(ReadHeader(ArchiveStream), 1);
    EXPECT_EQ(FileName, std::string(os == 2 ? "\xC1.TXT" : "A.TXT")) << int(os);
    EXPECT_EQ(FileComment, std::string(os == 2 ? "\xE9t\xE9" : "iti")) << int(os);
  }
}

TEST(ReadHeader, AcceptsTheLargestHeader) {
  HeaderFields f;
  f.name = "BIG.BIN";
  f.comment = std::string(2600 - 30 - 8 - 1, 'c');  // the comment is cut to fit its buffer
  Bytes h = fixture::Header(f, 0);
  // This is the size word after the id: 30 fixed bytes, BIG.BIN and its NUL (8), 2561 comment
  // bytes and a NUL add up to 2600, the largest size accepted.
  ASSERT_EQ(h[2] | h[3] << 8, 2600);
  Open(h);
  ASSERT_EQ(ReadHeader(ArchiveStream), 1);
  EXPECT_STREQ(FileName, "BIG.BIN");
  // The comment is cut to FileCommentSize - 1 characters, which leaves room for its NUL.
  EXPECT_EQ(strlen(FileComment), size_t(FileCommentSize - 1));
}

struct FatalCase {
  const char* what;
  Bytes payload;
  const char* message;
};

// Builds a header from default fields after one change, so each fatal case differs from a good
// header in only one place.
Bytes WithField(void (*change)(HeaderFields&)) {
  HeaderFields f;
  change(f);
  return fixture::Header(f, 0);
}

void PrintTo(const FatalCase& c, std::ostream* os) {
  *os << c.what;
}

class ReadHeaderFatal : public testing::TestWithParam<FatalCase> {};

// Each case must end the run with exit code 1 and exactly one error box carrying its message.
TEST_P(ReadHeaderFatal, EndsTheRunWithItsMessage) {
  const FatalCase& c = GetParam();
  PayloadStream* s = Open(c.payload);
  EXPECT_EQ(harness::RunUntilExit([&] { ReadHeader(s); }), 1u) << c.what;
  ASSERT_EQ(harness::Boxes().size(), 1u) << c.what;
  EXPECT_EQ(harness::Boxes()[0].text, c.message) << c.what;
  EXPECT_EQ(harness::Boxes()[0].type, MB_ICONERROR);
}

// Drops the last drop bytes so the payload ends inside the header.
Bytes Truncated(Bytes b, size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

Bytes Oversized() {
  HeaderFields f;
  // These lengths add up to a basic header of 2601 bytes, one more than the largest accepted.
  f.comment = std::string(2601 - 30 - 9 - 1, 'c');
  return fixture::Header(f, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadHeaderFatal,
    testing::Values(
        FatalCase{"wrong id", {0x60, 0xEB, 0, 0}, "Bad header"},
        FatalCase{"basic header of 2601 bytes", Oversized(), "Bad header"},
        FatalCase{"CRC mismatch", WithField([](HeaderFields& f) { f.headerCrc = 1; }), "Header CRC error!"},
        FatalCase{"payload ends in the id", {0x60}, EndOfData},
        FatalCase{"payload ends in the header", {0x60, 0xEA, 40, 0, 1, 2, 3}, EndOfData},
        FatalCase{"payload ends before the extended size", Truncated(WithField([](HeaderFields&) {}), 2),
                  EndOfData},
        FatalCase{"extended header past the end",
                  Truncated(WithField([](HeaderFields& f) { f.extended = {Bytes(10, 1)}; }), 6), EndOfData},
        // Malformed headers that would make the name or comment copies run outside the header.
        FatalCase{"header shorter than its fixed fields",
                  WithField([](HeaderFields& f) { f.rawBasic = Bytes(20, 0); }), "Bad header"},
        FatalCase{"name offset at the header's end", WithField([](HeaderFields& f) {
                    // rawBasic replaces the built basic header bytes; setting the first byte to
                    // the header's whole size puts the name's start at its end.
                    Bytes b = fixture::BasicHeader(HeaderFields{}, 0);
                    b[0] = uint8_t(b.size());
                    f.rawBasic = b;
                  }),
                  "Bad header"},
        FatalCase{"name without its NUL", WithField([](HeaderFields& f) {
                    Bytes b = fixture::BasicHeader(HeaderFields{}, 0);
                    // Cut to the 30 fixed bytes, then ABC is appended with no NUL before the
                    // header ends.
                    b.resize(30);
                    b.insert(b.end(), {'A', 'B', 'C'});
                    f.rawBasic = b;
                  }),
                  "Bad header"},
        FatalCase{"comment without its NUL", WithField([](HeaderFields& f) {
                    Bytes b = fixture::BasicHeader(HeaderFields{}, 0);
                    // Removing the last byte, which is the comment's NUL, and appending xy leaves
                    // the comment unterminated.
                    b.pop_back();
                    b.insert(b.end(), {'x', 'y'});
                    f.rawBasic = b;
                  }),
                  "Bad header"},
        FatalCase{"name longer than its buffer",
                  WithField([](HeaderFields& f) { f.name = std::string(512, 'n'); }), "Bad header"}),
    [](const auto& test) { return "case" + std::to_string(test.index); });

TEST(ReadHeader, NameFillingItsBufferIsAccepted) {
  HeaderFields f;
  f.name = std::string(511, 'n');
  Open(fixture::Header(f, 0));
  ASSERT_EQ(ReadHeader(ArchiveStream), 1);
  // 511 characters and the NUL fill the name buffer exactly.
  EXPECT_EQ(strlen(FileName), 511u);
}

TEST(ReadHeader, StaleBytesOfAnEarlierHeaderAreNeverTaken) {
  // A long first header leaves its bytes in the buffer; the second header's name has no NUL
  // inside its own bytes and must not borrow the first header's.
  HeaderFields first;
  first.name = std::string(100, 'x');
  Bytes second = fixture::BasicHeader(HeaderFields{}, 0);
  second.resize(34);  // fixed fields and "FILE" without a NUL
  HeaderFields f2;
  f2.rawBasic = second;
  PayloadStream* s = Open(Cat(fixture::Header(first, 0), fixture::Header(f2, 0)));
  ASSERT_EQ(ReadHeader(s), 1);
  // The second read must be refused with Bad header instead of finding a NUL left in the buffer by
  // the first header.
  EXPECT_EQ(harness::RunUntilExit([&] { ReadHeader(s); }), 1u);
  EXPECT_EQ(harness::Boxes().back().text, "Bad header");
}

TEST(OpenArchive, ReadsTheMainHeaderAndStandsAtTheFirstEntry) {
  // Six junk bytes sit in front of the archive. OpenArchive finds and reads the main header (file
  // type 2) and leaves the stream at the first entry's header.
  harness::UsePayload(Cat(fixture::ToBytes("prefix"), SmallArchive()));
  ASSERT_EQ(OpenArchive(""), 1);
  EXPECT_EQ(FileType, 2);
  ASSERT_EQ(ReadHeader(ArchiveStream), 1);
  EXPECT_STREQ(FileName, "A.TXT");
  // Moves past the entry's compressed bytes, so the next read lands on the end marker and returns
  // 0.
  SkipEntryData();
  EXPECT_EQ(ReadHeader(ArchiveStream), 0);
  EXPECT_TRUE(CloseArchive());
}

// The overwrite answer is the run's, not the program's: it starts unasked with every archive,
// whatever an earlier one was told (no initialised variable holds the -1 in the stub).
TEST(OpenArchive, StartsWithTheOverwriteQuestionNotAsked) {
  // Whatever value OverwriteAll holds before the open, the open must reset it to -1.
  for (int32_t before : {1, 0, -1}) {
    OverwriteAll = before;
    harness::UsePayload(SmallArchive());
    ASSERT_EQ(OpenArchive(""), 1);
    EXPECT_EQ(OverwriteAll, -1) << before;
  }
}

TEST(OpenArchive, WithoutAnArchiveTheFirstReadEndsTheRun) {
  struct {
    Bytes payload;
    const char* message;
  } cases[] = {
      // The scan stops reading one byte before the end of a small payload, or at the search
      // limit of a large one, and the header read starts there.
      {Bytes(600000, 'z'), "Bad header"},
      {Bytes(64, 'z'), EndOfData},
      {{}, EndOfData},
  };
  for (auto& c : cases) {
    harness::UsePayload(c.payload);
    // Boxes are cleared each round so the count covers that round's box alone.
    harness::Boxes().clear();
    // OpenArchive returns 0 without a box when no header is found; the failure shows only when
    // ReadHeader is called anyway.
    EXPECT_EQ(OpenArchive(""), 0);
    EXPECT_TRUE(harness::Boxes().empty());
    EXPECT_EQ(harness::RunUntilExit([] { ReadHeader(ArchiveStream); }), 1u);
    ASSERT_EQ(harness::Boxes().size(), 1u);
    EXPECT_EQ(harness::Boxes()[0].text, c.message);
  }
}

TEST(SkipEntryData, AHugeSizeGoesToTheEndNotBack) {
  HeaderFields f;
  // 0xFFFFFF00 is -256 as a signed 32-bit size; skipping must not seek backwards, and ends at the
  // payload's end instead.
  f.compressedSize = 0xFFFFFF00u;  // negative as a signed size
  PayloadStream* s = Open(ArchiveBuilder().MainHeader().Entry(f, {}).End().bytes());
  ASSERT_EQ(OpenArchive(""), 1);
  ASSERT_EQ(ReadHeader(ArchiveStream), 1);
  SkipEntryData();
  EXPECT_EQ(StreamTell(ArchiveStream), int32_t(s->size));
}

}  // namespace
