// sfx list: walks the archive the way the stub does, header by header, and prints each entry.

#include <cstdio>

#include "archive/header_reader.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/package_input.h"
#include "tools/package_json.h"
#include "tools/texts_report.h"
#include "tools/tool_host.h"

namespace tool {

const char ListHelp[] =
    "usage: sfx list PACKAGE_OR_ARCHIVE [--json]\n\n"
    "Lists the entries of a package (.exe with the archive as resource 4444/1) or of a bare\n"
    "ARJ archive: name, original and compressed size, method, CRC-32, date and time. A package\n"
    "is checked against its trailer first and not listed when it fails; then the question its\n"
    "installer asks, the caption, the work directory in %TEMP% and the number of entries the\n"
    "installer's bar counts to are shown (a package whose texts resource is damaged, which its\n"
    "installer refuses to start, is listed and ends with exit code 1).\n"
    "Every header is read and checked as the installer reads it; a damaged archive ends with\n"
    "the installer's own message and exit code 1.\n\n"
    "  --json  one JSON document on standard output instead: the package's size, SHA-256,\n"
    "          archive size, trailer verdict, installer texts and signatures, and each entry's\n"
    "          name, size, packed_size, crc32, method and time (the keys: man sfx); errors\n"
    "          still go to standard error, with the same exit codes\n";

namespace {

int ListJson(const Input& input, bool damagedTexts) {
  JsonWriter json;
  json.BeginObject();
  WritePackageKeys(json, input);
  OpenArchive("");
  uint64_t files = 0, original = 0, packed = 0;
  json.Key("entries").BeginArray();
  while (ReadHeader(ArchiveStream)) {
    EntryFacts e = CurrentEntry();
    json.BeginObject();
    WriteEntryKeys(json, e);
    json.EndObject();
    ++files;
    original += e.size;
    packed += e.packedSize;
    SkipEntryData();
  }
  CloseArchive();
  json.EndArray();
  json.Key("totals").BeginObject().Key("files").Number(files).Key("size").Number(original);
  json.Key("packed_size").Number(packed).EndObject();
  json.EndObject();
  PrintJson(json);
  return damagedTexts ? Failed : Ok;
}

}  // namespace

int RunList(const Args& arguments) {
  Args args = arguments;
  bool json = TakeFlag(args, "--json");
  if (args.size() != 1) return UsageError(ListHelp);
  Input input;
  if (!OpenInput(args[0], true, &input, json)) return Failed;
  UseTerminal(Answers::No);
  bool damagedTexts = false;
  std::string texts = InstallerTextsReport(input, &damagedTexts);
  if (json) return ListJson(input, damagedTexts);
  if (!texts.empty()) std::printf("%s\n", texts.c_str());

  // When no archive is found the installer goes on reading where the search stopped, and so
  // does this walk: the first header read then ends with the installer's own message.
  OpenArchive("");
  std::printf("%-24s %10s %10s %6s %-8s %s\n", "Name", "Original", "Packed", "Method", "CRC-32",
              "Date       Time");
  uint64_t files = 0, original = 0, packed = 0;
  while (ReadHeader(ArchiveStream)) {
    std::printf("%-24s %10u %10u %6u %08X ", Printable(FileName).c_str(), (unsigned)OriginalSize,
                (unsigned)CompressedLeft, (unsigned)Method, (unsigned)FileCrc);
    // A DOS stamp holds any bits. One that names no real time (month 15, hour 31) is shown as
    // invalid, with its bits; the installer leaves such a file with the time of its writing.
    auto time = DosTimeText(TimeStamp, ' ');
    if (time)
      std::printf("%s\n", time->c_str());
    else
      std::printf("invalid (%08X)\n", unsigned(TimeStamp));
    ++files;
    original += (uint32_t)OriginalSize;
    packed += (uint32_t)CompressedLeft;
    SkipEntryData();
  }
  std::printf("%llu files, %llu bytes, %llu packed", (unsigned long long)files, (unsigned long long)original,
              (unsigned long long)packed);
  if (original) std::printf(" (%.1f%%)", 100.0 * double(packed) / double(original));
  std::printf("\n");
  CloseArchive();
  std::optional<uint32_t> bar = BarCount(input);
  if (bar && *bar != files)
    std::printf("note: the installer's bar counts to %u entries; the archive holds %llu\n", unsigned(*bar),
                (unsigned long long)files);
  return damagedTexts ? Failed : Ok;
}

}  // namespace tool
