// sfx check: the integrity trailer of a package, checked as the installer checks it.
#include <cstdio>

#include "tools/commands.h"
#include "tools/package_input.h"
#include "tools/texts_report.h"
#include "tools/tool_host.h"

namespace tool {

const char CheckHelp[] =
    "usage: sfx check PACKAGE\n\n"
    "Checks a package against its 8-byte integrity trailer with the installer's own check and\n"
    "prints the verdict, the trailer's words and the computed words in hex. A bare ARJ archive\n"
    "(a file that starts with a valid ARJ main header) has no trailer; that is reported and is\n"
    "not a failure.\n\n"
    "A signed package (Authenticode, by osslsigncode or signtool) is checked as it was packed:\n"
    "the signer's certificate table at the end is not covered by the trailer, and the two header\n"
    "fields the signer rewrites are taken as they were packed. Every other byte is checked; the\n"
    "signature itself is checked by osslsigncode verify or by Windows.\n\n"
    "Then it shows what the package's installer will ask, its caption, the work directory in\n"
    "%TEMP% and the number of entries its bar counts to (from the texts resource 4444/2, or\n"
    "the installer's own in a package made before that resource existed).\n\n"
    "Exit codes: 0 passed (or no trailer), 1 failed, unreadable or with a damaged texts\n"
    "resource (its installer refuses to start), 2 usage.\n";

int RunCheck(const Args& args) {
  if (args.size() != 1) return UsageError(CheckHelp);
  Input input;
  if (!OpenInput(args[0], false, &input)) return Failed;
  std::fputs(input.trailerReport.c_str(), stdout);
  bool damagedTexts = false;
  std::fputs(InstallerTextsReport(input, &damagedTexts).c_str(), stdout);
  return damagedTexts ? Failed : Ok;
}

}  // namespace tool
