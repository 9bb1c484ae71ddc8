/*
 * Writes the JSON keys shared by the reading commands and pack. CurrentEntry snapshots the header
 * reader's globals, stored names are converted from Windows-1252, and DOS stamps become
 * date-and-time text. A package's kind, trailer verdict, installer texts and signatures go in a
 * fixed order into an object the caller has already opened. The caller opens and closes the
 * enclosing objects and prints the result with PrintJson.
 */
#include "tools/package_json.h"

#include <windows.h>

#include <cstdio>

#include "archive/header_reader.h"
#include "common/state.h"
#include "pack/utf16_text.h"
#include "tools/signature_report.h"
#include "tools/texts_report.h"

namespace tool {

EntryFacts CurrentEntry() {
  // Reads globals, so it is valid only right after a header is read and before the next one.
  return {FileName,    uint32_t(OriginalSize), uint32_t(CompressedLeft), uint32_t(FileCrc),
          int(Method), uint32_t(TimeStamp)};
}

std::optional<std::string> DosTimeText(uint32_t stamp, char separator) {
  // The date is in the high half: year since 1980 in bits 9–15, month in 5–8, day in 0–4. The time
  // is in the low half: hour in 11–15, minute in 5–10, seconds halved in 0–4. A time of 0x6000
  // gives 12:00:00.
  unsigned date = stamp >> 16, time = stamp & 0xFFFF;
  FILETIME unused;
  // The conversion serves only to reject impossible stamps; its result is discarded.
  if (!DosDateTimeToFileTime(WORD(date), WORD(time), &unused)) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15,
                date & 31, separator, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

std::string Windows1252ToUtf8(const std::string& text) {
  // 0x80 to 0x9F; 0 where the code page defines nothing.
  static const char16_t High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::u16string wide;
  // Bytes below 0x80 and from 0xA0 up equal their UTF-16 code points; only 0x80–0x9F go through
  // the table.
  for (unsigned char c : text) wide += c >= 0x80 && c < 0xA0 ? High[c - 0x80] : char16_t(c);
  return pack::Utf16ToUtf8(wide);
}

void WriteEntryKeys(JsonWriter& json, const EntryFacts& e) {
  json.Key("name").String(Windows1252ToUtf8(e.name));
  json.Key("size").Number(e.size).Key("packed_size").Number(e.packedSize);
  json.Key("crc32").String(Hex(e.crc32)).Key("method").Number(uint64_t(e.method));
  // An impossible stamp gives nullopt, which goes to OptionalString.
  json.Key("time").OptionalString(DosTimeText(e.dosTime, 'T'));
}

void WriteInstallerTexts(JsonWriter& json, const std::optional<pack::InstallerTexts>& texts,
                         const char* source) {
  // The "texts" key, naming the source, is always written; without texts it is the object's only
  // key.
  json.BeginObject().Key("texts").String(source);
  if (texts) {
    json.Key("question").String(pack::Utf16ToUtf8(texts->question));
    json.Key("caption").String(pack::Utf16ToUtf8(texts->caption));
    json.Key("work_directory").String(pack::Utf16ToUtf8(texts->workDir));
    json.Key("entry_count").Number(texts->entryCount);
  }
  json.EndObject();
}

void WritePackageKeys(JsonWriter& json, const Input& input) {
  bool package = input.kind == InputKind::Package;
  json.Key("kind").String(package ? "package" : "archive");
  json.Key("size").Number(input.size).Key("sha256").String(input.sha256);
  json.Key("archive_size").Number(input.archiveSize);
  json.Key("trailer").BeginObject();
  if (package) {
    const TrailerVerdict& t = input.trailer;
    // `covered` is written as covered_bytes; the stored and computed values each come as a pair of
    // hex strings.
    json.Key("verdict").String(t.passed ? "passed" : "failed").Key("covered_bytes").Number(t.covered);
    json.Key("stored").BeginArray().String(Hex(t.stored[0])).String(Hex(t.stored[1])).EndArray();
    json.Key("computed").BeginArray().String(Hex(t.computed[0])).String(Hex(t.computed[1])).EndArray();
  } else {
    json.Key("verdict").String("none");
  }
  json.EndObject();
  json.Key("installer");
  TextsSource source;
  // InstallerTextsInUse chooses the source. "Damaged" writes an object with no texts; None writes
  // null.
  auto texts = InstallerTextsInUse(input, &source);
  switch (source) {
    case TextsSource::None: json.Null(); break;
    case TextsSource::Damaged: WriteInstallerTexts(json, std::nullopt, "damaged"); break;
    case TextsSource::InstallersOwn: WriteInstallerTexts(json, texts, "installer"); break;
    case TextsSource::Resource: WriteInstallerTexts(json, texts, "package"); break;
  }
  json.Key("signatures");
  WriteSignatures(json, input.signatures);
}

void PrintJson(const JsonWriter& json) {
  std::fputs(json.Text().c_str(), stdout);
}

}  // namespace tool
