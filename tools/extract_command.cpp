// sfx extract: unpacks a package or archive as the installer would, into a directory.
#include <cstdio>

#include "tools/commands.h"
#include "tools/entry_walk.h"
#include "tools/package_input.h"
#include "tools/printable_path.h"
#include "tools/tool_host.h"
#include "win32/host_fs.h"

namespace tool {

// Printed by UsageError for bad arguments; its three exit codes are the Ok, Failed and Usage
// values that RunExtract returns below.
const char ExtractHelp[] =
    "usage: sfx extract PACKAGE_OR_ARCHIVE [-C DIR] [--yes | --no]\n\n"
    "Extracts every entry with the installer's own code into DIR (default: the current\n"
    "directory, created when missing). A package is checked against its trailer first and\n"
    "nothing is written when it fails. Names that could leave DIR, alias another file or open\n"
    "a device are refused; a symbolic link already in DIR is never followed. Data that cannot\n"
    "be decoded ends the run with the entry's name and the reason, and its incomplete file is\n"
    "removed.\n\n"
    "  -C DIR   extract into DIR\n"
    "  --yes    answer Yes to the overwrite questions\n"
    "  --no     answer No to them (the answer when there is no terminal)\n\n"
    "Exit codes: 0 every entry extracted intact (or kept by your answer), 1 an entry failed or\n"
    "the archive is damaged, 2 usage.\n";

int RunExtract(const Args& args) {
  std::string input, directory = ".";
  Answers answers = Answers::Ask;
  // Each option is matched in turn. -C takes the next argument only when there is one, so a
  // trailing -C falls to the last branch and is refused because it begins with '-'. When both
  // --yes and --no are given, the last one wins. A second name is refused too, since input is
  // already set.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-C" && i + 1 < args.size())
      directory = args[++i];
    else if (args[i] == "--yes")
      answers = Answers::Yes;
    else if (args[i] == "--no")
      answers = Answers::No;
    else if (input.empty() && !args[i].empty() && args[i][0] != '-')
      input = args[i];
    else {
      return UsageError(ExtractHelp, "unexpected argument '" + ShownValue(args[i]) + "'");
    }
  }
  // No package or archive was named, so only the help is shown, with no complaint.
  if (input.empty()) return UsageError(ExtractHelp);
  Input opened;
  // The input is opened and checked before DIR is made or entered, so a package that fails its
  // check leaves nothing behind.
  if (!OpenInput(input, true, &opened)) return Failed;
  // Its result is not looked at. Whether DIR can be used is settled by entering it on the next
  // line.
  hostfs::MakeDirectories(directory);
  if (hostfs::ChangeDirectory(directory) != 0) Fail("cannot enter " + PrintablePath(directory), Failed);
  UseTerminal(answers);

  int files = 0, failed = 0;
  // files counts every entry whose file was written, including one with a CRC error. failed counts
  // every outcome but Extracted and Declined. For example, the outcomes ok, CRC ERROR and kept
  // existing give 2 files and 1 failed, and exit code 1.
  WalkEntries([&](const EntryResult& r) {
    if (r.outcome == Outcome::Extracted || r.outcome == Outcome::CrcError) ++files;
    if (!Succeeded(r.outcome)) ++failed;
    // Refusals go to standard error with the installer's reason. Every other outcome goes to
    // standard output, padded to 13 columns, which is the length of "kept existing".
    if (r.outcome == Outcome::Refused || r.outcome == Outcome::UnsafeName ||
        r.outcome == Outcome::Unsupported)
      std::fprintf(stderr, "sfx: %s: %s (%s)\n", Printable(r.name).c_str(), Describe(r.outcome),
                   r.why.c_str());
    else
      std::printf("%-13s %s\n", Describe(r.outcome), Printable(r.name).c_str());
  });
  std::printf("%d file%s written to %s, %d failed\n", files, files == 1 ? "" : "s",
              PrintablePath(directory).c_str(), failed);
  return failed ? Failed : Ok;
}

}  // namespace tool
