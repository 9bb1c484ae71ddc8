// sfx: builds and inspects Brantor self-extracting packages.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/printable_path.h"
#include "tools/tool_host.h"
#include "win32/host_fs.h"

namespace tool {

// Built once, on the first call. This order is the order PrintUsage lists the commands in, and
// main matches a command by its exact name.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"pack", "sfx pack DIR -o PACKAGE.exe [--method 0|1|2|3] [--stub PATH] [--quiet]",
       "make a package from a directory holding SETUP.EXE", PackHelp, RunPack},
      {"list", "sfx list PACKAGE_OR_ARCHIVE [--json]", "list the entries of a package or a bare .arj archive",
       ListHelp, RunList},
      {"test", "sfx test PACKAGE_OR_ARCHIVE [--json]",
       "check the trailer and every entry's CRC-32, writing nothing", TestHelp, RunTest},
      {"extract", "sfx extract PACKAGE_OR_ARCHIVE [-C DIR] [--yes|--no]",
       "extract every entry as the installer would", ExtractHelp, RunExtract},
      {"check", "sfx check PACKAGE [--json] [--require-signature] [--require-timestamp]",
       "check a package against its integrity trailer, show its signatures", CheckHelp, RunCheck},
      {"version", "sfx version [--stub PATH]", "print the version of sfx and the stub's path and SHA-256",
       VersionHelp, RunVersion},
  };
  return commands;
}

// std::erase removes every copy of the flag wherever it stands, so a repeated flag reads as given
// once; the result is true when at least one copy was removed.
bool TakeFlag(Args& args, const char* flag) {
  size_t before = args.size();
  std::erase(args, std::string(flag));
  return args.size() != before;
}

// An empty complaint prints only the help. It returns Usage, so a caller can return the result
// directly as the exit status.
int UsageError(const char* help, const std::string& complaint) {
  if (!complaint.empty()) std::fprintf(stderr, "sfx: %s\n\n", complaint.c_str());
  std::fputs(help, stderr);
  return Usage;
}

// A help flag anywhere among the arguments wins, so 'sfx pack DIR --help' prints the help and runs
// nothing.
bool WantsHelp(const Args& args) {
  for (const std::string& a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

static void PrintUsage(FILE* to) {
  std::fprintf(
      to,
      "usage: sfx COMMAND [ARGS]\n\nBuilds and inspects Brantor self-extracting packages.\n\ncommands:\n");
  for (const Command& c : Commands()) std::fprintf(to, "  %-8s %s\n", c.name, c.summary);
  std::fprintf(to,
               "\nRun 'sfx COMMAND --help' for a command's arguments.\n"
               "Exit codes: 0 success, 1 failure (damaged input, I/O error), 2 usage.\n");
}

}  // namespace tool

int main(int argc, char** argv) {
  using namespace tool;
  // The console is prepared before any output, the usage text included.
  hostfs::PrepareConsole();
#ifdef SIGXFSZ
  // Past the file size limit (ulimit -f) a write then fails with EFBIG, which is reported and
  // cleaned up after like any failed write, rather than ending the process on the spot and
  // leaving a half-written file behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::vector<std::string> argument = hostfs::Arguments(argc, argv);
  // argument[0] is the program, so fewer than two elements means no command was given.
  if (argument.size() < 2) {
    PrintUsage(stderr);
    return Usage;
  }
  std::string name = argument[1];
  // '--version' is an alias only in the command position; after a command it is an ordinary
  // argument.
  if (name == "--version") name = "version";
  if (name == "-h" || name == "--help" || name == "help") {
    PrintUsage(stdout);
    return FinishOutput(Ok);
  }
  for (const Command& c : Commands()) {
    if (name != c.name) continue;
    Args args(argument.begin() + 2, argument.end());
    if (WantsHelp(args)) {
      std::fputs(c.help, stdout);
      return FinishOutput(Ok);
    }
    return FinishOutput(c.run(args));
  }
  // The unknown name goes through ShownValue, so control characters in it are escaped and a long
  // name is cut at 60 characters.
  std::fprintf(stderr, "sfx: unknown command '%s'\n", ShownValue(name).c_str());
  PrintUsage(stderr);
  return Usage;
}
