// sfx test: checks a package's trailer, then decodes every entry and compares its CRC-32,
// leaving no file behind.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tools/commands.h"
#include "tools/entry_walk.h"
#include "tools/tool_host.h"
#include "tools/trailer_check.h"

namespace tool {

const char TestHelp[] =
    "usage: sfx test PACKAGE_OR_ARCHIVE\n\n"
    "Checks a package against its integrity trailer (a bare archive has none), then decodes\n"
    "every entry with the installer's own code into a scratch directory, compares its CRC-32\n"
    "and deletes it again. Prints one line per entry: ok, CRC ERROR, or skipped and why.\n\n"
    "Exit codes: 0 the trailer and every entry are intact, 1 anything failed, 2 usage.\n";

int RunTest(const Args& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return UsageError(TestHelp);
  std::error_code ec;
  std::string input = std::filesystem::absolute(args[0], ec).string();
  std::string report;
  bool intact = CheckTrailer(input, &report);
  std::fputs(report.c_str(), intact ? stdout : stderr);
  if (!intact) return Failed;
  if (!OpenPackage(input)) return Failed;

  std::string pattern = (std::filesystem::temp_directory_path() / "sfx-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) Fail("cannot create a scratch directory", Failed);
  const std::string scratch = pattern;
  AtExit([scratch] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  if (chdir(scratch.c_str()) != 0) Fail("cannot enter " + scratch, Failed);
  UseTerminal(Answers::No);
  SetQuiet(true);

  int entries = 0, failed = 0;
  WalkEntries(
      [&](const EntryResult& r) {
        ++entries;
        if (!Succeeded(r.outcome)) ++failed;
        std::printf("%-10s %s", Describe(r.outcome), Printable(r.name).c_str());
        if (!r.why.empty()) std::printf(" (%s)", r.why.c_str());
        std::printf("\n");
      },
      true);
  std::printf("%d entries: %d ok, %d failed\n", entries, entries - failed, failed);
  chdir("/");
  std::filesystem::remove_all(scratch, ec);
  return failed ? Failed : Ok;
}

}  // namespace tool
