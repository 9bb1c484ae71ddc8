// sfx test: checks a package's trailer, then decodes every entry and compares its CRC-32,
// writing no file anywhere.
#include <cstdio>

#include "tools/commands.h"
#include "tools/entry_walk.h"
#include "tools/json_writer.h"
#include "tools/package_input.h"
#include "tools/package_json.h"
#include "tools/tool_host.h"
#include "win32/host.h"

namespace tool {

const char TestHelp[] =
    "usage: sfx test PACKAGE_OR_ARCHIVE [--json]\n\n"
    "Checks a package against its integrity trailer (a bare archive has none), then decodes\n"
    "every entry with the installer's own code and compares its CRC-32, writing nothing to\n"
    "disk. Prints one line per entry: ok, CRC ERROR, or skipped and why; data that cannot be\n"
    "decoded ends the test with the entry's name and the reason.\n\n"
    "  --json  one JSON document on standard output instead: the package's keys as sfx list\n"
    "          gives them, and each entry's with its result (man sfx); errors still go to\n"
    "          standard error, with the same exit codes\n\n"
    "Exit codes: 0 the trailer and every entry are intact, 1 anything failed, 2 usage.\n";

namespace {

// What the result is called in --json: the text's words in snake case.
const char* ResultKey(Outcome o) {
  switch (o) {
    case Outcome::Extracted: return "ok";
    case Outcome::CrcError: return "crc_error";
    case Outcome::Refused:
    case Outcome::UnsafeName:
    case Outcome::Unsupported: return "skipped";
    case Outcome::NotWritable: return "not_written";
    case Outcome::Declined: return "kept_existing";
  }
  return "?";
}

}  // namespace

int RunTest(const Args& arguments) {
  Args args = arguments;
  bool json = TakeFlag(args, "--json");
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return UsageError(TestHelp);
  Input input;
  if (!OpenInput(args[0], true, &input, json)) return Failed;
  if (!json) std::fputs(input.trailerReport.c_str(), stdout);
  // Decoded bytes go through the installer's own writer and CRC-32 into a sink: no directory
  // and no disk are needed, so an archive that claims gigabytes costs only the time to decode.
  host::SetDiscardOutput(true);
  UseTerminal(Answers::No);
  SetQuiet(true);

  JsonWriter document;
  if (json) {
    document.BeginObject();
    WritePackageKeys(document, input);
    document.Key("entries").BeginArray();
  }
  int entries = 0, failed = 0;
  WalkEntries([&](const EntryResult& r) {
    ++entries;
    if (!Succeeded(r.outcome)) ++failed;
    if (json) {
      document.BeginObject();
      WriteEntryKeys(document, r.facts);
      document.Key("result").String(ResultKey(r.outcome));
      document.Key("why").OptionalString(r.why.empty() ? std::nullopt : std::optional<std::string>(r.why));
      document.EndObject();
      return;
    }
    std::printf("%-10s %s", Describe(r.outcome), Printable(r.name).c_str());
    if (!r.why.empty()) std::printf(" (%s)", r.why.c_str());
    std::printf("\n");
  });
  if (json) {
    document.EndArray();
    document.Key("totals").BeginObject().Key("entries").Number(uint64_t(entries));
    document.Key("ok").Number(uint64_t(entries - failed)).Key("failed").Number(uint64_t(failed)).EndObject();
    document.EndObject();
    PrintJson(document);
  } else {
    std::printf("%d entries: %d ok, %d failed\n", entries, entries - failed, failed);
  }
  return failed ? Failed : Ok;
}

}  // namespace tool
