// What `sfx pack` was asked to do: read from the arguments and the environment before any
// work starts, so that every later step takes one settled set of choices.
#pragma once

#include <optional>
#include <string>

#include "pack/package_writer.h"
#include "tools/commands.h"

namespace tool {

struct PackOptions {
  std::string dir;          // the flat directory to pack
  std::string output;       // -o
  std::string stub;         // --stub, else DefaultStub() (empty: none found)
  int method = 1;           // --method: 1 best (default), 2, 3 fastest, 0 stores
  bool quiet = false;       // --quiet
  bool json = false;        // --json: what was written, as one JSON document
  int jobs = 1;             // --jobs, else one per processor
  pack::Branding branding;  // --product, --description, --version, --company, --copyright, --icon
  std::string iconPath;     // --icon's file, which the package must not replace
  // SOURCE_DATE_EPOCH: the latest time a file may carry, and the archive's own time.
  std::optional<long long> sourceDateEpoch;
};

// Fills `options` from the arguments after "pack". Returns Ok, or Usage after printing what
// is wrong and the help.
int ParsePackArgs(const Args& args, PackOptions* options);

// Fills the settings that come from the environment. Returns Ok, or Usage after saying why.
int ReadPackEnvironment(PackOptions* options);

}  // namespace tool
