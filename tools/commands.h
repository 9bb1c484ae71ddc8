// The sfx subcommands. Each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace tool {

using Args = std::vector<std::string>;

int RunList(const Args& args);
int RunCheck(const Args& args);
int RunExtract(const Args& args);
int RunTest(const Args& args);
int RunPack(const Args& args);

struct Command {
  const char* name;
  const char* synopsis;
  const char* summary;
  int (*run)(const Args& args);
};

const std::vector<Command>& Commands();

// True when args hold -h or --help (then the caller prints its help and returns 0).
bool WantsHelp(const Args& args);

}  // namespace tool
