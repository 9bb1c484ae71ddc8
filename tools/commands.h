// The sfx subcommands. Each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace tool {

using Args = std::vector<std::string>;

// Each command's --help text.
extern const char ListHelp[], TestHelp[], ExtractHelp[], PackHelp[], CheckHelp[], VersionHelp[];

int RunList(const Args& args);
int RunCheck(const Args& args);
int RunExtract(const Args& args);
int RunTest(const Args& args);
int RunPack(const Args& args);
int RunVersion(const Args& args);

struct Command {
  const char* name;
  const char* synopsis;
  const char* summary;
  const char* help;
  int (*run)(const Args& args);
};

const std::vector<Command>& Commands();

// True when args hold -h or --help: the command's help is printed instead of running it.
bool WantsHelp(const Args& args);

// Removes every `flag` from args: true when there was one.
bool TakeFlag(Args& args, const char* flag);

// For arguments a command cannot take: says what is wrong (when told), prints the help on
// standard error and gives the usage exit code.
int UsageError(const char* help, const std::string& complaint = "");

}  // namespace tool
