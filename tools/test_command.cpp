// sfx test: checks a package's trailer, then decodes every entry and compares its CRC-32,
// writing no file anywhere.
#include <cstdio>

#include "tools/commands.h"
#include "tools/entry_walk.h"
#include "tools/package_input.h"
#include "tools/tool_host.h"
#include "win32/host.h"

namespace tool {

const char TestHelp[] =
    "usage: sfx test PACKAGE_OR_ARCHIVE\n\n"
    "Checks a package against its integrity trailer (a bare archive has none), then decodes\n"
    "every entry with the installer's own code and compares its CRC-32, writing nothing to\n"
    "disk. Prints one line per entry: ok, CRC ERROR, or skipped and why; data that cannot be\n"
    "decoded ends the test with the entry's name and the reason.\n\n"
    "Exit codes: 0 the trailer and every entry are intact, 1 anything failed, 2 usage.\n";

int RunTest(const Args& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return UsageError(TestHelp);
  Input input;
  if (!OpenInput(args[0], true, &input)) return Failed;
  std::fputs(input.trailerReport.c_str(), stdout);
  // Decoded bytes go through the installer's own writer and CRC-32 into a sink: no directory
  // and no disk are needed, so an archive that claims gigabytes costs only the time to decode.
  host::SetDiscardOutput(true);
  UseTerminal(Answers::No);
  SetQuiet(true);

  int entries = 0, failed = 0;
  WalkEntries([&](const EntryResult& r) {
    ++entries;
    if (!Succeeded(r.outcome)) ++failed;
    std::printf("%-10s %s", Describe(r.outcome), Printable(r.name).c_str());
    if (!r.why.empty()) std::printf(" (%s)", r.why.c_str());
    std::printf("\n");
  });
  std::printf("%d entries: %d ok, %d failed\n", entries, entries - failed, failed);
  return failed ? Failed : Ok;
}

}  // namespace tool
