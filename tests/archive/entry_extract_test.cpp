/*
 * Tests NextEntry on each kind of archive entry: exact stored writes, DOS time stamps, CRC checks,
 * refusals, method 4, overwrite questions, unsafe names, and fatal read or write failures. Each
 * test builds an archive with ArchiveBuilder, installs it as the payload, opens it and calls
 * NextEntry, which returns 1 per entry and 0 at the end. The harness records every message box and
 * can give it scripted answers. A fatal error ends the run, and RunUntilExit catches that and
 * returns the exit code. Files land in the fixture's work directory, and the outside directory
 * beside it must stay untouched.
 */
#include "archive/entry_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "archive/header_reader.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"
#include "win32/dialog_record.h"
#include "win32/host.h"

namespace {

namespace fs = std::filesystem;
using fixture::ArchiveBuilder;
using fixture::Bytes;
using fixture::HeaderFields;
using fixture::ToBytes;

class Extraction : public testing::Test {
 protected:
  // The scratch directory is the work directory; `outside` lies beside it.
  void SetUp() override {
    // Outside sits beside work, so tests can place files there and check that extraction never
    // reaches them.
    outside = fs::path(dir.path()) / "outside";
    fs::create_directory(outside);
    work = fs::path(dir.path()) / "work";
    fs::create_directory(work);
    // Entries are written by bare name relative to the current directory, so this makes them land
    // in work; the tests' relative stat and DeleteFileA calls rely on it too.
    fs::current_path(work);
  }
  void Load(const Bytes& archive) {
    harness::UsePayload(archive);
    // OpenArchive must return 1 before any NextEntry call can read entries.
    ASSERT_EQ(OpenArchive(""), 1);
  }
  int ExtractAll() {
    // Counts the nonzero returns of NextEntry, so refused entries and names that could not be
    // opened count as well as written ones.
    int n = 0;
    while (NextEntry()) ++n;
    return n;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    // The text of each message box shown so far, in the order shown.
    for (auto& b : harness::Boxes()) t.push_back(b.text);
    return t;
  }
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
    // Sorted, since directory_iterator gives no order.
    std::sort(names.begin(), names.end());
    return names;
  }
  Bytes Read(const std::string& name) const { return harness::ReadFileBytes((work / name).string()); }

  harness::ScratchDir dir;
  fs::path work, outside;
};

// A header with only the name set; each test changes the fields it is about.
HeaderFields Named(const std::string& name) {
  HeaderFields f;
  f.name = name;
  return f;
}

TEST_F(Extraction, StoredEntriesAreWrittenByteForByte) {
  Bytes big(10000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + 3);
  HeaderFields text = Named("README.TXT");
  text.fileType = 1;
  Load(ArchiveBuilder()
           .MainHeader()
           .Stored("SETUP.EXE", big)
           .Entry(text, ToBytes("line one\r\nline two\n"))
           .Stored("EMPTY.DAT", {})
           .End()
           .bytes());
  EXPECT_EQ(ExtractAll(), 3);
  // No box means neither an error nor a question was raised.
  EXPECT_TRUE(harness::Boxes().empty());
  EXPECT_EQ(Read("SETUP.EXE"), big);
  EXPECT_EQ(Read("README.TXT"), ToBytes("line one\r\nline two\n"));  // no line-end conversion
  EXPECT_TRUE(fs::exists(work / "EMPTY.DAT"));
  EXPECT_EQ(fs::file_size(work / "EMPTY.DAT"), 0u);
  // NameBuffer is left holding the last entry written, even an empty one.
  EXPECT_STREQ(NameBuffer, "EMPTY.DAT");
}

TEST_F(Extraction, TimeStampIsTheLocalDosTime) {
  HeaderFields f = Named("T.BIN");
  // DOS stamp with the date in the high half and the time in the low half: (43 << 9) | (7 << 5) |
  // 14 = 0x56EE and (9 << 11) | (41 << 5) | 18 = 0x4D32, with the seconds stored halved, giving
  // 0x56EE4D32.
  f.timeStamp = (uint32_t(((2023 - 1980) << 9) | (7 << 5) | 14) << 16) | (9 << 11) | (41 << 5) | (36 / 2);
  Load(ArchiveBuilder().MainHeader().Entry(f, {1}).End().bytes());
  ExtractAll();
  struct stat st;
  ASSERT_EQ(stat("T.BIN", &st), 0);
  struct tm t;
  // Read back with localtime, so the stamp must have been taken as local time.
  localtime_r(&st.st_mtime, &t);
  EXPECT_EQ(t.tm_year + 1900, 2023);
  EXPECT_EQ(t.tm_mon + 1, 7);
  EXPECT_EQ(t.tm_mday, 14);
  EXPECT_EQ(t.tm_hour, 9);
  EXPECT_EQ(t.tm_min, 41);
  EXPECT_EQ(t.tm_sec, 36);
}

TEST_F(Extraction, AnImpossibleDateLeavesTheWritingTime) {
  HeaderFields f = Named("T.BIN");
  f.timeStamp = 0x00000000;  // day 0, month 0
  Load(ArchiveBuilder().MainHeader().Entry(f, {1}).End().bytes());
  time_t before = time(nullptr);
  ExtractAll();
  struct stat st;
  ASSERT_EQ(stat("T.BIN", &st), 0);
  // With two seconds of slack, the modification time must be around the write, not a date taken
  // from the stamp.
  EXPECT_GE(st.st_mtime, before - 2);
}

std::vector<DWORD> writes;
// Records every write's length; returning true lets extraction go on, and the file still gets its
// bytes, as the check on BIG.BIN shows.
bool RecordWrite(HANDLE, const void*, DWORD n) {
  writes.push_back(n);
  return true;
}

// A stored entry is written straight from the payload in pieces of StoreChunk, each piece one
// write, and the window's messages are read before each.
TEST_F(Extraction, StoredEntryIsWrittenInPiecesWithTheMessagesReadBetween) {
  // Two full pieces and a 1000-byte tail; the i >> 13 term makes the pieces' contents differ.
  Bytes data(2 * StoreChunk + 1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + (i >> 13));
  HeaderFields f = Named("BIG.BIN");
  Load(ArchiveBuilder().MainHeader().Entry(f, data).Stored("NEXT.TXT", ToBytes("next")).End().bytes());
  host::SetWriteHook(RecordWrite);
  long readsBefore = host::dialog::MessageReads();
  EXPECT_EQ(ExtractAll(), 2);
  // Three pieces for BIG.BIN, then one 4-byte write for NEXT.TXT.
  EXPECT_EQ(writes, (std::vector<DWORD>{StoreChunk, StoreChunk, 1000, 4}));
  // One message read before each of the four writes.
  EXPECT_EQ(host::dialog::MessageReads() - readsBefore, 4);
  EXPECT_EQ(Read("BIG.BIN"), data);
  EXPECT_EQ(Read("NEXT.TXT"), ToBytes("next"));
  EXPECT_TRUE(harness::Boxes().empty());
}

TEST_F(Extraction, CrcMismatchKeepsTheFileAndGoesOn) {
  HeaderFields bad = Named("BAD.BIN");
  // Any value other than the data's CRC will do.
  bad.fileCrc = 0x12345678;
  Load(ArchiveBuilder().MainHeader().Entry(bad, {1, 2, 3}).Stored("NEXT.BIN", {4}).End().bytes());
  EXPECT_EQ(ExtractAll(), 2);
  EXPECT_EQ(Texts(), std::vector<std::string>{"CRC ERROR."});
  // Only an OK button, and the next entry is still extracted afterwards.
  EXPECT_EQ(harness::Boxes()[0].type, MB_OK);
  EXPECT_EQ(Read("BAD.BIN"), (Bytes{1, 2, 3}));
  EXPECT_EQ(Read("NEXT.BIN"), (Bytes{4}));
}

TEST_F(Extraction, EmptyEntryPassesOnlyWithCrcZero) {
  HeaderFields wrong = Named("E1");
  wrong.fileCrc = 1;
  // E0 keeps the builder's CRC for no data and passes; only E1, with CRC 1, raises the one box.
  Load(ArchiveBuilder().MainHeader().Stored("E0", {}).Entry(wrong, {}).End().bytes());
  ExtractAll();
  EXPECT_EQ(Texts(), std::vector<std::string>{"CRC ERROR."});
}

struct Refusal {
  const char* what;
  void (*change)(HeaderFields&);
  int32_t test;  // the first test that refuses it, as EntryRefusal names it
};

// Each refused entry returns 1 from NextEntry, records which test refused it, opens no file and
// shows no box.
TEST_F(Extraction, RefusedEntriesArePassedOverSilently) {
  const Refusal refusals[] = {
      {"extract version 4", [](HeaderFields& f) { f.extractVersion = 4; }, RefusedVersion},
      {"encrypted", [](HeaderFields& f) { f.flags = 0x01; }, RefusedEncrypted},
      {"method 5", [](HeaderFields& f) { f.method = 5; }, RefusedMethod},
      {"method 4 of archiver version 1",
       [](HeaderFields& f) {
         // With archiver version 1, method 4 is refused; with version 2, in the test below, it is
         // read.
         f.method = 4;
         f.archiverVersion = 1;
       },
       RefusedMethod},
      {"file type 2", [](HeaderFields& f) { f.fileType = 2; }, RefusedFileType},
      {"file type 3", [](HeaderFields& f) { f.fileType = 3; }, RefusedFileType},
      {"encrypted file type 2, tested in order",
       [](HeaderFields& f) {
         // Encryption is tested before the file type, so this entry reports RefusedEncrypted.
         f.flags = 0x01;
         f.fileType = 2;
       },
       RefusedEncrypted},
  };
  ArchiveBuilder b;
  // FIRST.BIN sets NameBuffer to a known name, which every refusal must leave in place.
  b.MainHeader().Stored("FIRST.BIN", {1});
  for (const Refusal& r : refusals) {
    HeaderFields f = Named(std::string("R_") + r.what);
    r.change(f);
    // 50 bytes each, all of which must be passed over exactly for LAST.BIN's header to be found.
    b.Entry(f, Bytes(50, 0xEE));
  }
  Load(b.Stored("LAST.BIN", {2}).End().bytes());
  ASSERT_EQ(NextEntry(), 1);
  for (const Refusal& r : refusals) {
    ASSERT_EQ(NextEntry(), 1) << r.what;
    EXPECT_EQ(EntryRefusal(), r.test) << r.what;
    EXPECT_STREQ(NameBuffer, "FIRST.BIN") << r.what;  // the previous entry's name stays
  }
  ASSERT_EQ(NextEntry(), 1);  // the data of every refused entry was passed over
  EXPECT_EQ(NextEntry(), 0);
  EXPECT_TRUE(harness::Boxes().empty());
  // No file was created for any refused name.
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"FIRST.BIN", "LAST.BIN"}));
}

// Method 4 gets a message and an empty file, then the next header is read where its data begins.
TEST_F(Extraction, MethodFourShowsItsMessageAndReadsOnFromItsData) {
  HeaderFields m4 = Named("M4.BIN");
  m4.method = 4;
  m4.archiverVersion = 2;
  m4.originalSize = 5;
  m4.fileCrc = 0;
  // Its "data" is a whole stored entry, so the next header read finds that entry.
  Bytes inner = ArchiveBuilder().Stored("INNER.BIN", {9}).bytes();
  // Were the data passed over by this size, the end marker would come next and only one entry
  // would count.
  m4.compressedSize = uint32_t(inner.size());
  Load(ArchiveBuilder().MainHeader().Entry(m4, inner).End().bytes());
  EXPECT_EQ(ExtractAll(), 2);
  EXPECT_EQ(Texts(), std::vector<std::string>{"M4 NOT SUPPORTED."});  // CRC 0 of nothing matches
  EXPECT_EQ(fs::file_size(work / "M4.BIN"), 0u);
  EXPECT_EQ(Read("INNER.BIN"), (Bytes{9}));
}

TEST_F(Extraction, MethodFourWithOtherDataEndsInBadHeader) {
  HeaderFields m4 = Named("M4.BIN");
  m4.method = 4;
  m4.fileCrc = 1;
  // With CRC 1, the empty output fails its check after the M4 message; then the five x bytes are
  // read as the next header and rejected, and the run exits with code 1.
  Load(ArchiveBuilder().MainHeader().Entry(m4, ToBytes("xxxxx")).End().bytes());
  EXPECT_EQ(harness::RunUntilExit([&] { ExtractAll(); }), 1u);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"M4 NOT SUPPORTED.", "CRC ERROR.", "Bad header"}));
}

TEST_F(Extraction, EntryPosGivesTheBareName) {
  HeaderFields f = Named("SUB/FILE.TXT");
  // Names start at byte 4, after "SUB/", so only FILE.TXT is created.
  f.entryPos = 4;
  Load(ArchiveBuilder().MainHeader().Entry(f, {7}).End().bytes());
  ExtractAll();
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"FILE.TXT"});
}

TEST_F(Extraction, TheSameNameAgainIsCutToItsNewLength) {
  Load(ArchiveBuilder()
           .MainHeader()
           .Stored("TWICE.BIN", Bytes(100, 1))
           .Stored("TWICE.BIN", {2, 2})
           .End()
           .bytes());
  EXPECT_EQ(ExtractAll(), 2);
  EXPECT_TRUE(harness::Boxes().empty());  // never asked about
  // The 100-byte file was cut down to the two new bytes.
  EXPECT_EQ(Read("TWICE.BIN"), (Bytes{2, 2}));
}

struct Dialogue {
  const char* what;
  std::vector<int> answers;
  std::vector<std::string> expectedTexts;
  std::vector<bool> replaced;  // A, B, C
  // The expected OverwriteAll after the dialogue: 1 after yes to all, 0 after no to it.
  int32_t overwriteAll;
};

const char AllQuestion[] = "Overwrite all files?\n(You will only be asked this time)";

// The all-files question follows the first yes and is asked only once; unless it is answered yes,
// every existing file is asked about.
TEST_F(Extraction, OverwriteQuestions) {
  const Dialogue dialogues[] = {
      {"yes, then no to all: asked for every file",
       {IDYES, IDNO, IDYES, IDNO},
       {"A exists, Overwrite?", AllQuestion, "B exists, Overwrite?", "C exists, Overwrite?"},
       {true, true, false},
       0},
      {"yes to both: no more questions",
       {IDYES, IDYES},
       {"A exists, Overwrite?", AllQuestion},
       {true, true, true},
       1},
      {"no: the same question for the next file",
       {IDNO, IDNO, IDYES, IDNO},
       {"A exists, Overwrite?", "B exists, Overwrite?", "C exists, Overwrite?", AllQuestion},
       {false, false, true},
       0},
  };
  for (const Dialogue& d : dialogues) {
    // Each dialogue starts from the same three old files.
    for (const char* n : {"A", "B", "C"}) harness::ScratchDir::WriteFile((work / n).string(), ToBytes("old"));
    // -1 is the not-yet-asked state, and clearing LastOutputName keeps any name from the previous
    // dialogue from counting as written by this run.
    OverwriteAll = -1;
    LastOutputName[0] = 0;
    harness::Boxes().clear();
    harness::ScriptAnswers(d.answers);
    Load(ArchiveBuilder()
             .MainHeader()
             .Stored("A", ToBytes("new"))
             .Stored("B", ToBytes("new"))
             .Stored("C", ToBytes("new"))
             .End()
             .bytes());
    EXPECT_EQ(ExtractAll(), 3) << d.what;
    EXPECT_EQ(Texts(), d.expectedTexts) << d.what;
    for (auto& b : harness::Boxes()) EXPECT_EQ(b.type, MB_YESNO | MB_ICONQUESTION) << d.what;
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Read(names[i]), ToBytes(d.replaced[i] ? "new" : "old")) << d.what << names[i];
    EXPECT_EQ(OverwriteAll, d.overwriteAll) << d.what;
  }
}

TEST_F(Extraction, DeclinedNameStaysForTheDialogToRecord) {
  harness::ScratchDir::WriteFile((work / "KEEP.TXT").string(), ToBytes("mine"));
  Load(ArchiveBuilder().MainHeader().Stored("KEEP.TXT", ToBytes("theirs")).End().bytes());
  ASSERT_EQ(NextEntry(), 1);
  EXPECT_STREQ(NameBuffer, "KEEP.TXT");
  // The existing file keeps its contents, yet NameBuffer still holds KEEP.TXT, unlike an unsafe
  // name, which empties it.
  EXPECT_EQ(Read("KEEP.TXT"), ToBytes("mine"));
}

struct Unsafe {
  std::string name;
  uint16_t entryPos;
  // The name as the error box prints it.
  std::string shown;
};

TEST_F(Extraction, UnsafeNamesAreNeverCreatedAskedOrRecorded) {
  // The cases cover escapes, drives, roots, separators, empty and dot names, streams, trailing
  // dots or spaces, control and reserved characters, device names with or without extensions, and
  // EntryPos outside the name. Control characters are shown as ?, and the 176-character name is
  // shown as its first 172 characters and three dots.
  const Unsafe cases[] = {
      {"..\\..\\x.dll", 0, "..\\..\\x.dll"},
      {"../x.dll", 0, "../x.dll"},
      {"C:\\x", 0, "C:\\x"},
      {"C:x", 0, "C:x"},
      {"\\x", 0, "\\x"},
      {"//x", 0, "//x"},
      {"a/b", 0, "a/b"},
      {"", 0, ""},
      {".", 0, "."},
      {"..", 0, ".."},
      {"x::$DATA", 0, "x::$DATA"},
      {"x.", 0, "x."},
      {"x ", 0, "x "},
      {"a\x01"
       "b",
       0, "a?b"},
      {"tab\tname", 0, "tab?name"},
      {"a<b", 0, "a<b"},
      {"a>b", 0, "a>b"},
      {"a\"b", 0, "a\"b"},
      {"a|b", 0, "a|b"},
      {"a?b", 0, "a?b"},
      {"a*b", 0, "a*b"},
      {"CON", 0, "CON"},
      {"nul.txt", 0, "nul.txt"},
      {"Aux.Dll", 0, "Aux.Dll"},
      {"PRN", 0, "PRN"},
      {"com1", 0, "com1"},
      {"COM9.LOG", 0, "COM9.LOG"},
      {"lpt1.x.y", 0, "lpt1.x.y"},
      {"LPT9", 0, "LPT9"},
      {"NUL .TXT", 0, "NUL .TXT"},
      {"CONIN$", 0, "CONIN$"},
      {"DIR/NAME", 9, "DIR/NAME"},       // EntryPos past the name
      {"DIR/NAME", 0xFFFF, "DIR/NAME"},  // negative EntryPos
      {std::string(176, 'L'), 0, std::string(172, 'L') + "..."},
  };
  // A file outside work that must keep its contents through every case.
  harness::ScratchDir::WriteFile((outside / "x.dll").string(), ToBytes("system"));
  for (const Unsafe& c : cases) {
    harness::Boxes().clear();
    // A prior name, so the test can see that NameBuffer gets emptied.
    lstrcpyA(NameBuffer, "PREVIOUS");
    HeaderFields f = Named(c.name);
    f.entryPos = c.entryPos;
    Load(ArchiveBuilder().MainHeader().Entry(f, ToBytes("payload")).Stored("OK.BIN", {1}).End().bytes());
    ASSERT_EQ(NextEntry(), 1) << c.name;
    EXPECT_STREQ(NameBuffer, "") << c.name;  // nothing for the clean-up to delete
    ASSERT_EQ(Texts(), std::vector<std::string>{"Can't open " + c.shown + " for writing."}) << c.name;
    EXPECT_EQ(harness::Boxes()[0].type, MB_ICONERROR);
    EXPECT_TRUE(WorkFiles().empty()) << c.name;
    ASSERT_EQ(NextEntry(), 1);  // its data was passed over
    EXPECT_STREQ(NameBuffer, "OK.BIN");
    // Removed so that the next case's empty-work check starts clean.
    fs::remove(work / "OK.BIN");
  }
  EXPECT_EQ(harness::ReadFileBytes((outside / "x.dll").string()), ToBytes("system"));
  std::vector<std::string> besides;
  // Nothing may appear beside work and outside either.
  for (auto& e : fs::directory_iterator(dir.path())) besides.push_back(e.path().filename().string());
  std::sort(besides.begin(), besides.end());
  EXPECT_EQ(besides, (std::vector<std::string>{"outside", "work"}));
}

TEST_F(Extraction, SafeNamesThatLookOdd) {
  // Names close to device names or unusual in form, which must be created with no box.
  for (const char* name :
       {"CONFIG.SYS", "NULL.TXT", "COM10", "LPT", ".profile", "a b.txt", "COMA", "\xE9t\xE9.txt"}) {
    HeaderFields f = Named(name);
    f.hostOs = 2;
    harness::Boxes().clear();
    Load(ArchiveBuilder().MainHeader().Entry(f, {1}).End().bytes());
    ASSERT_EQ(NextEntry(), 1);
    EXPECT_TRUE(harness::Boxes().empty()) << name;
    EXPECT_TRUE(fs::exists(work / name)) << name;
  }
}

TEST_F(Extraction, APlantedLinkIsNotFollowed) {
  harness::ScratchDir::WriteFile((outside / "target.dll").string(), ToBytes("system"));
  // A link in work to a file outside; extracting under the link's name must not write through it.
  fs::create_symlink(outside / "target.dll", work / "LINK.DLL");
  Load(ArchiveBuilder().MainHeader().Stored("LINK.DLL", ToBytes("evil")).End().bytes());
  ASSERT_EQ(NextEntry(), 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Can't open LINK.DLL for writing."});
  EXPECT_EQ(harness::ReadFileBytes((outside / "target.dll").string()), ToBytes("system"));
  EXPECT_FALSE(DeleteFileA("LINK.DLL"));  // the clean-up's delete leaves it too
  EXPECT_TRUE(fs::is_symlink(work / "LINK.DLL"));
}

TEST_F(Extraction, PayloadEndingInsideStoredDataIsFatal) {
  Bytes archive = ArchiveBuilder().MainHeader().Stored("CUT.BIN", Bytes(5000, 3)).bytes();
  // Cut 100 bytes into the stored data, so the read runs out before the entry ends.
  archive.resize(archive.size() - 100);
  Load(archive);
  EXPECT_EQ(harness::RunUntilExit([&] { ExtractAll(); }), 1u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Can't read file or unexpected end of file"});
}

// Fails every write, as a full disk would.
bool FailWrite(HANDLE, const void*, DWORD) {
  return false;
}

TEST_F(Extraction, FailedWriteIsFatal) {
  Load(ArchiveBuilder().MainHeader().Stored("W.BIN", {1, 2}).End().bytes());
  host::SetWriteHook(FailWrite);
  // A failed write ends the run with exit code 1.
  EXPECT_EQ(harness::RunUntilExit([&] { ExtractAll(); }), 1u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Can't write file. Disk full?"});
}

TEST_F(Extraction, StoredDataPastThePayloadIsFatal) {
  // The header promises 5000 bytes; the payload ends after 10.
  Bytes archive = ArchiveBuilder().MainHeader().bytes();
  HeaderFields f = Named("CUT.BIN");
  Bytes header = fixture::Header(f, 5000);
  archive.insert(archive.end(), header.begin(), header.end());
  archive.insert(archive.end(), 10, 0x33);
  Load(archive);
  EXPECT_EQ(harness::RunUntilExit([&] { ExtractAll(); }), 1u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Can't read file or unexpected end of file"});
  // No file is left in work for the cut entry.
  EXPECT_TRUE(WorkFiles().empty());
}

}  // namespace
