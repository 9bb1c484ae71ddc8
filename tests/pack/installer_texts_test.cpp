// The installer's texts resource (4444/2), the rules sfx pack reads its options by, and the
// progress dialog's caption.
#include "pack/installer_texts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pack/dialog_caption.h"
#include "pack/installer_text_rules.h"
#include "pack/pe_resource_writer.h"
#include "pack/stub_check.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Windows-1252 into Unicode: Latin-1 but for 0x80 to 0x9F, where it has printable characters
// (and five holes, read here as the C1 code points they stand on).
std::u16string FromWindows1252(const char* text) {
  // Indexed by the byte minus 0x80 and used only for 0x80 to 0x9F. Every other byte becomes the
  // code unit of the same value, as in Latin-1.
  static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::u16string out;
  // Reads up to the first zero byte, so a text cannot hold NUL. Bytes are taken as unsigned, so
  // values from 0x80 up index the table instead of going negative.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    out.push_back(*c >= 0x80 && *c < 0xA0 ? high[*c - 0x80] : char16_t(*c));
  return out;
}

// Lets cases pass byte vectors to the pointer-and-length decoder. An empty optional means the
// resource was refused.
std::optional<pack::InstallerTexts> Decode(const Bytes& b) {
  return pack::DecodeInstallerTexts(b.data(), b.size());
}

TEST(InstallerTexts, DefaultsAreTheInstallersOwnTexts) {
  pack::InstallerTexts d = pack::DefaultInstallerTexts();
  // What a Windows-1252 system showed of the installer's own ANSI texts before publishers
  // chose theirs, read into Unicode byte for byte.
  EXPECT_EQ(d.question,
            FromWindows1252("Du \xE4r p\xE5 v\xE4g att installera Pelox 1.52, Kvorlan f\xF6r Windows,\n"
                            "svensk standardversion.\n\nVill du forts\xE4tta?"));
  EXPECT_EQ(d.caption, FromWindows1252("Brantor Self-Extractor"));
  EXPECT_EQ(d.workDir, FromWindows1252("PELOX$"));
  // The default question separates lines with LF alone, the same form the option rules store after
  // turning CR LF into LF.
  EXPECT_EQ(d.question.find(u'\r'), std::u16string::npos);
  EXPECT_EQ(d.entryCount, 0u);
}

TEST(InstallerTexts, EncodesTheCountAndThreeEndedTexts) {
  // Little-endian: a 32-bit count, then each text as UTF-16 code units, low byte first, each ended
  // by a zero unit. The supplementary character takes two units.
  Bytes expected = {0x6F, 0, 0,    0,                                            // 111 entries
                    'J',  0, 0x14, 0x04, '\n', 0, 0x41, 0xD8, 0x1F, 0xDF, 0, 0,  // J, Д, LF, U+2071F
                    'T',  0, 0,    0,                                            // T
                    'W',  0, '$',  0,    0,    0};                               // W$
  Bytes encoded = pack::EncodeInstallerTexts({u"J\u0414\n\U0002071F", u"T", u"W$", 111});
  EXPECT_EQ(encoded, expected);
}

TEST(InstallerTexts, RoundTrips) {
  const pack::InstallerTexts cases[] = {
      pack::DefaultInstallerTexts(),
      {u"\u0412\u044B \u0443\u0441\u0442\u0430\u043D\u043E\u0432\u0438\u0442\u0435 Acme "
       u"2.0?\n\n\u0414\u0430?",
       u"Acme \u30A4\u30F3\u30B9\u30C8\u30FC\u30E9", u"ACME20", 1},
      {u"\U0001F4E6 \U0002071F", u"\U0001F600", u"A", 0xFFFFFFFFu},  // surrogate pairs
      {u"", u"", u"", 300},                                          // well-formed, if useless
  };
  for (const auto& c : cases) {
    Bytes encoded = pack::EncodeInstallerTexts(c);
    auto decoded = Decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->question, c.question);
    EXPECT_EQ(decoded->caption, c.caption);
    EXPECT_EQ(decoded->workDir, c.workDir);
    EXPECT_EQ(decoded->entryCount, c.entryCount);
    // Four bytes of count plus two per unit, counting one terminator per text. For Q, C and W that
    // gives 4 + 2 × (3 + 3) = 16.
    EXPECT_EQ(encoded.size(), 4 + 2 * (c.question.size() + c.caption.size() + c.workDir.size() + 3));
  }
}

TEST(InstallerTexts, MalformedResourcesAreRefused) {
  // The count sits at bytes 0 to 3, Q and its terminator at 4 to 7, C at 8 to 11 and W at 12 to
  // 15. The cut offsets below land inside those texts.
  Bytes good = pack::EncodeInstallerTexts({u"Q", u"C", u"W", 5});  // 4 + 4 + 4 + 4 bytes
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  auto plus = [&](Bytes more) {
    Bytes b = good;
    b.insert(b.end(), more.begin(), more.end());
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"part of the count", {5, 0, 0}},
      {"the count alone", cut(4)},
      {"shorter than three empty texts", {5, 0, 0, 0, 0, 0, 0, 0}},
      {"the question not ended", {5, 0, 0, 0, 'Q', 0, 'Q', 0}},
      {"the caption not ended", cut(10)},
      {"the work directory not ended", cut(14)},
      {"the last unit cut", cut(15)},
      {"an odd length", cut(13)},
      {"a trailing byte", plus({0})},
      {"a trailing unit", plus({0, 0})},
      {"a fourth text", plus({'X', 0, 0, 0})},
  };
  // Each case must be refused outright, whether bytes are missing, left over, or the length is
  // odd.
  for (const auto& c : cases) EXPECT_FALSE(Decode(c.bytes)) << c.what;
  EXPECT_TRUE(Decode(good));
  // The count plus three zero units: 4 + 6 = 10 bytes.
  auto empty = Decode({5, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // the shortest well-formed resource
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->question.empty() && empty->caption.empty() && empty->workDir.empty());
}

// Every option's accepted and refused values, with what each becomes or why it is refused.
TEST(InstallerTextRules, OptionsAndRefusals) {
  enum Kind { Question, Caption, WorkDir };
  // A null refusal marks an accepted value. Its stored form is compared only when non-empty, since
  // some accepted values are too long to spell out here.
  struct Case {
    Kind kind;
    std::string value;
    std::u16string stored;  // when accepted
    const char* refusal;    // else a part of the reason
  };
  std::string emoji = "\xF0\x9F\x93\xA6";  // U+1F4E6, two UTF-16 units
  std::string repeatedEmoji, twentyLines, twentyOneLines;
  // 512 copies of a two-unit character give exactly 1024 UTF-16 units, the question's limit, while
  // taking 2048 bytes of UTF-8. So length is judged in units, not bytes.
  for (int i = 0; i < 512; ++i) repeatedEmoji += emoji;
  for (int i = 0; i < 19; ++i) twentyLines += "line\n";
  // Built before last is appended: 19 LF-ended lines plus one more LF. The rules count this as 21
  // lines, so a trailing LF opens a line of its own.
  twentyOneLines = twentyLines + "\n";
  twentyLines += "last";
  const Case cases[] = {
      {Question, "Install Acme 2.0?", u"Install Acme 2.0?", nullptr},
      {Question, "Line one\nline two\n\nOK?", u"Line one\nline two\n\nOK?", nullptr},
      {Question, "Windows\r\nline\r\n", u"Windows\nline\n", nullptr},  // CR LF is stored as LF
      {Question, "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x82\xD1\x8C?",
       u"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u0438\u0442\u044C?", nullptr},
      {Question, "\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB",
       u"\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB", nullptr},
      {Question, emoji + "?", u"\U0001F4E6?", nullptr},
      {Question, std::string(1024, 'q'), std::u16string(1024, u'q'), nullptr},
      {Question, repeatedEmoji, std::u16string(), nullptr},  // 1024 units
      {Question, twentyLines, std::u16string(), nullptr},
      {Question, "", {}, "is empty"},
      {Question, std::string(1025, 'q'), {}, "is 1025 UTF-16 units long, more than the 1024 allowed"},
      {Question, repeatedEmoji + "x", {}, "is 1025 UTF-16 units long"},
      {Question, twentyOneLines, {}, "has 21 lines, more than the 20"},
      {Question, "a\rb", {}, "holds a control character (U+000D); line breaks (LF or CR LF)"},
      {Question, "a\tb", {}, "holds a control character (U+0009)"},
      {Question, "a\x1B]0;owned\x07", {}, "holds a control character (U+001B)"},
      {Question, "a\xC2\x9B", {}, "holds a control character (U+009B)"},
      {Question, "a\x7F", {}, "holds a control character (U+007F)"},
      {Question, "caf\xC3", {}, "is not valid UTF-8"},
      {Question, "\xED\xA0\x80", {}, "is not valid UTF-8"},  // a surrogate, written as UTF-8
      {Caption, "Acme \xE2\x84\xA2", u"Acme \u2122", nullptr},
      {Caption, std::string(128, 'c'), std::u16string(128, u'c'), nullptr},
      {Caption, std::string(129, 'c'), {}, "is 129 UTF-16 units long, more than the 128 allowed"},
      {Caption, "two\nlines", {}, "holds a control character (U+000A)"},
      {Caption, "", {}, "is empty"},
      {Caption, "\xFF", {}, "is not valid UTF-8"},
      {WorkDir, "ACME20", u"ACME20", nullptr},
      {WorkDir, "Acme 2.0 setup", u"Acme 2.0 setup", nullptr},
      {WorkDir, std::string(34, 'w'), std::u16string(34, u'w'), nullptr},
      {WorkDir, std::string(35, 'w'), {}, "is 35 characters long, more than the 34"},
      {WorkDir, "", {}, "is empty"},
      {WorkDir, ".", {}, "names %TEMP% or the folder above it"},
      {WorkDir, "..", {}, "names %TEMP% or the folder above it"},
      {WorkDir, "..\\Windows", {}, "is not a plain Windows file name"},
      {WorkDir, "a/b", {}, "is not a plain Windows file name"},
      {WorkDir, "C:x", {}, "is not a plain Windows file name"},
      {WorkDir, "a*", {}, "is not a plain Windows file name"},
      {WorkDir, "a?", {}, "is not a plain Windows file name"},
      {WorkDir, "a.", {}, "is not a plain Windows file name"},
      {WorkDir, "a ", {}, "is not a plain Windows file name"},
      {WorkDir, "CON", {}, "is not a plain Windows file name"},
      {WorkDir, "nul.tmp", {}, "is not a plain Windows file name"},
      {WorkDir, "COM1", {}, "is not a plain Windows file name"},
      {WorkDir, "a\x1B", {}, "holds a control character (U+001B)"},
      {WorkDir, "a\x7F", {}, "holds a control character (U+007F)"},
      {WorkDir, "\xC3\x85ke", {}, "holds characters outside ASCII"},
      {WorkDir, "\xFF", {}, "is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // Only the first 40 bytes of each value go into the trace, since some cases run to thousands
    // of bytes.
    SCOPED_TRACE(c.value.substr(0, 40));
    std::string error;
    // Each kind has its own reader. Each returns an empty optional on refusal and writes the
    // reason into error.
    auto read = c.kind == Question  ? pack::QuestionText(c.value, &error)
                : c.kind == Caption ? pack::CaptionText(c.value, &error)
                                    : pack::WorkDirName(c.value, &error);
    if (c.refusal) {
      EXPECT_FALSE(read);
      // Only a part of the reason is matched, so the wording around it may change without breaking
      // the case.
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    } else {
      ASSERT_TRUE(read) << error;
      if (!c.stored.empty()) {
        EXPECT_EQ(*read, c.stored);
      }
    }
  }
}

// The same rules judge what a package holds: a lone surrogate never comes from UTF-8, but a
// resource made by hand can hold one.
TEST(InstallerTextRules, JudgeTextsFromAPackage) {
  // The problem checks take UTF-16 texts as stored and return an empty string when a text passes.
  // The defaults must pass their own rules.
  EXPECT_EQ(pack::QuestionProblem(pack::DefaultInstallerTexts().question), "");
  EXPECT_EQ(pack::CaptionProblem(pack::DefaultInstallerTexts().caption), "");
  EXPECT_EQ(pack::WorkDirProblem(pack::DefaultInstallerTexts().workDir), "");
  // A lone high surrogate at the end and a lone low surrogate at the start are both caught.
  EXPECT_NE(pack::CaptionProblem(u"a\xD800").find("half of a surrogate pair"), std::string::npos);
  EXPECT_NE(pack::QuestionProblem(u"\xDC00x").find("half of a surrogate pair"), std::string::npos);
  // A high surrogate followed by its low half forms one character and passes.
  EXPECT_EQ(pack::CaptionProblem(u"\xD83D\xDCE6"), "");
  EXPECT_NE(pack::WorkDirProblem(u"..\\x").find("not a plain Windows file name"), std::string::npos);
}

// The stub's dialog 1, as the Windows build made it.
Bytes StubDialog() {
  // Read from the Windows build's output; the test fails, rather than being skipped, when that
  // build is absent.
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
  if (!fs::exists(path)) {
    ADD_FAILURE() << path << " is missing: build the Windows configuration first (make windows)";
    return {};
  }
  // Reads dialog 1 out of the stub's resources. A missing resource fails the test, and an empty
  // vector is returned.
  auto dialog = pack::ReadResource(harness::ReadFileBytes(path), pack::DialogType, pack::ProgressDialogId);
  EXPECT_TRUE(dialog);
  return dialog.value_or(Bytes{});
}

TEST(DialogCaption, RewritesTheCaptionAndKeepsEverythingElse) {
  Bytes dialog = StubDialog();
  ASSERT_FALSE(dialog.empty());
  std::string error;
  // The caption is read straight out of the real template. Rewriting it with the caption it
  // already holds must give byte-identical output.
  EXPECT_EQ(pack::DialogCaption(dialog, &error), std::u16string(u"Brantor Self-Extractor")) << error;
  // Its own caption again: the very same bytes.
  EXPECT_EQ(pack::WithDialogCaption(dialog, u"Brantor Self-Extractor", &error), dialog) << error;
  // Captions from one unit up to 128 units, including non-ASCII text and a surrogate pair, change
  // the template's length by different amounts. This moves the controls that follow the caption.
  for (const std::u16string& caption :
       {std::u16string(u"A"), std::u16string(u"Acme"),
        std::u16string(u"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u043A\u0430 Acme"),
        std::u16string(u"\U0001F4E6 \u30A4\u30F3\u30B9\u30C8\u30FC\u30E9"), std::u16string(128, u'c')}) {
    auto rewritten = pack::WithDialogCaption(dialog, caption, &error);
    ASSERT_TRUE(rewritten) << error;
    EXPECT_EQ(pack::DialogCaption(*rewritten, &error), caption);
    // The stub keeps its look: the same controls, so a stub carrying it is still the stub.
    std::string stubPath = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
    // The rewritten dialog replaces dialog 1 in a fresh copy of the stub. An empty StubProblem
    // result means the copy still passes the stub check.
    Bytes stub = pack::RewriteResources(harness::ReadFileBytes(stubPath),
                                        {{pack::DialogType, pack::ProgressDialogId, *rewritten}}, &error);
    ASSERT_FALSE(stub.empty()) << error;
    EXPECT_EQ(pack::StubProblem(stub), "");
    // And back: the caption restored gives the original bytes.
    EXPECT_EQ(pack::WithDialogCaption(*rewritten, u"Brantor Self-Extractor", &error), dialog);
  }
}

// Appends the low 16 bits, low byte first; higher bits of v are dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Writes a text as UTF-16 units followed by a zero unit, the form that dialog templates use for
// their texts.
void PutText(Bytes& b, const std::u16string& text) {
  for (char16_t c : text) Put16(b, c);
  Put16(b, 0);
}

// A DLGTEMPLATE: `controls` static controls (class atom 0x0082, empty text, no creation data),
// a menu and class given as texts, DS_SETFONT with a font.
Bytes Template(uint16_t count, size_t controls, uint16_t creationBytes = 0) {
  Bytes b;
  // Header: a 32-bit style written as two 16-bit halves, a zero extended style, the control count,
  // then x, y, cx and cy, for 18 bytes in all.
  Put16(b, 0x0844);  // DS_SETFONT | DS_CENTER | ...
  Put16(b, 0x90C0);
  Put16(b, 0);
  Put16(b, 0);
  // The count may differ from controls, which lets a case claim more controls than it holds.
  Put16(b, count);
  for (int i = 0; i < 4; ++i) Put16(b, 10);
  PutText(b, u"M");  // a menu by name
  Put16(b, 0);       // the standard dialog class
  PutText(b, u"Old");
  // A point size, present because the style sets DS_SETFONT, followed by the face name.
  Put16(b, 8);
  PutText(b, u"MS Sans Serif");
  for (size_t i = 0; i < controls; ++i) {
    // Each control starts on a 4-byte boundary, and the gap is filled with zeros, as the reader
    // requires.
    b.resize((b.size() + 3) & ~size_t(3), 0);
    // Nine units: the style and extended style as two halves each, then x, y, cx, cy, and last the
    // control id, which is 55 plus the control's index.
    for (int k = 0; k < 9; ++k) Put16(b, k == 8 ? uint32_t(55 + i) : 0x10);
    // 0xFFFF followed by 0x0082 names the class by atom rather than by text.
    Put16(b, 0xFFFF);
    Put16(b, 0x0082);
    PutText(b, u"T");
    // A 16-bit byte count, then that many bytes of creation data. An odd count leaves the
    // control's end off a 4-byte boundary.
    Put16(b, creationBytes);
    for (uint16_t k = 0; k < creationBytes; ++k) b.push_back(uint8_t(k));
  }
  return b;
}

TEST(DialogCaption, ReadsTemplatesStrictly) {
  std::string error;
  // Well-formed ones first: odd creation data, padding after the last control.
  for (uint16_t creation : {0, 1, 3}) {
    // Two controls with 0, 1 or 3 bytes of creation data, so the padding before the second control
    // differs each time. Restoring Old must give back the exact input.
    Bytes t = Template(2, 2, creation);
    auto r = pack::WithDialogCaption(t, u"New title", &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(pack::DialogCaption(*r, &error), std::u16string(u"New title"));
    EXPECT_EQ(pack::WithDialogCaption(*r, u"Old", &error), t);
  }
  // Template(1, 1, 1) ends at byte 93. Rounding up adds three zero bytes to reach 96, and that
  // padding after the last control is accepted.
  Bytes padded = Template(1, 1, 1);
  padded.resize((padded.size() + 3) & ~size_t(3), 0);
  ASSERT_NE(padded.size(), Template(1, 1, 1).size());
  EXPECT_EQ(pack::WithDialogCaption(padded, u"Old", &error), padded) << error;

  Bytes extended = Template(1, 1);
  // These four bytes read as version 1 followed by signature 0xFFFF, the opening of the extended
  // template form, which the reader refuses.
  extended[0] = 1, extended[1] = 0, extended[2] = 0xFF, extended[3] = 0xFF;
  Bytes trailing = Template(1, 1);
  trailing.push_back(0x55);
  Bytes nonzeroPadding = Template(1, 1, 1);
  // The padding after the last control is filled with 0x55 instead of zeros.
  nonzeroPadding.resize((nonzeroPadding.size() + 3) & ~size_t(3), 0x55);
  Bytes longPadding = Template(1, 1);
  // Template(1, 1) ends at byte 92, already on a boundary, so four more zero bytes are more
  // padding than any alignment needs.
  longPadding.resize(longPadding.size() + 4, 0);
  Bytes captionNotEnded = Template(0, 0);
  // 18 header bytes, 4 for the menu M, 2 for the class and 4 for Ol with no terminating unit.
  captionNotEnded.resize(18 + 4 + 2 + 4);  // menu "M", no class, "Ol"
  struct Case {
    const char* what;
    Bytes bytes;
    const char* why;
  } cases[] = {
      {"empty", {}, "ends inside its header"},
      {"an extended template", extended, "extended template (DLGTEMPLATEEX)"},
      {"the caption not ended", captionNotEnded, "ends inside its header"},
      {"the font's name not ended",
       [] {
         Bytes b = Template(0, 0);
         // Dropping the last unit removes the font name's terminator.
         b.resize(b.size() - 2);
         return b;
       }(),
       "ends inside its header"},
      {"more controls counted than held", Template(3, 2), "ends inside its control 3 of 3"},
      {"a control's creation data cut",
       [] {
         Bytes b = Template(1, 1, 3);
         // Three bytes of creation data are counted but only two are present.
         b.pop_back();
         return b;
       }(),
       "ends inside its control 1 of 1"},
      {"padding before a control that is not zeros",
       [] {
         Bytes b = Template(2, 2, 1);  // the first control ends 3 bytes short of a boundary
         // Control 1 ends at byte 93, exactly where the one-control template ends, so this index
         // is the first padding byte before control 2.
         b[Template(1, 1, 1).size()] = 0x55;
         return b;
       }(),
       "its padding before control 2 is not zeros"},
      {"a byte after the last control", trailing, "1 byte after its last control"},
      {"padding that is not zeros", nonzeroPadding, "bytes after its last control"},
      {"padding past the 4-byte boundary", longPadding, "4 bytes after its last control"},
  };
  // Every malformed template must be refused by both the rewrite and the reader. The reason given
  // must name the part that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the reason found belongs to this case and not to an earlier call.
    error.clear();
    EXPECT_FALSE(pack::WithDialogCaption(c.bytes, u"New", &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_FALSE(pack::DialogCaption(c.bytes, &error));
  }
}

}  // namespace
