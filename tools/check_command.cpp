// sfx check: the integrity trailer of a package, checked as the installer checks it.
#include <cstdio>

#include "tools/commands.h"
#include "tools/tool_host.h"
#include "tools/trailer_check.h"

namespace tool {

const char CheckHelp[] =
    "usage: sfx check PACKAGE\n\n"
    "Checks a package against its 8-byte integrity trailer with the installer's own check and\n"
    "prints the verdict, the trailer's words and the computed words in hex. A bare ARJ archive\n"
    "has no trailer; that is reported and is not a failure.\n\n"
    "A signed package (Authenticode, by osslsigncode or signtool) is checked as it was packed:\n"
    "the signer's certificate table at the end is not covered by the trailer, and the two header\n"
    "fields the signer rewrites are taken as they were packed. Every other byte is checked; the\n"
    "signature itself is checked by osslsigncode verify or by Windows.\n\n"
    "Exit codes: 0 passed (or no trailer), 1 failed or unreadable, 2 usage.\n";

int RunCheck(const Args& args) {
  if (args.size() != 1) return UsageError(CheckHelp);
  std::string report;
  bool passed = CheckTrailer(args[0], &report);
  std::fputs(report.c_str(), passed ? stdout : stderr);
  return passed ? Ok : Failed;
}

}  // namespace tool
