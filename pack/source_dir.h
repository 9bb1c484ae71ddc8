// The directory a package is made from: flat, every name one the installer will create
// exactly as written, SETUP.EXE among them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace pack {

struct SourceListing {
  std::vector<SourceFile> files;  // in a stable order: by name, byte for byte
  uint32_t newestTime = 0;        // the newest DOS stamp, for the main header
};

// Reads every regular file of `dir` (symbolic links to regular files count as files).
// `clampTime`, when set (SOURCE_DATE_EPOCH), is the latest modification time a file may
// carry. On refusal returns nullopt with the reasons, one per line, in *problems.
std::optional<SourceListing> ReadSourceDir(const std::string& dir, std::optional<long long> clampTime,
                                           std::string* problems);

// Why `name` cannot go into a package, or "" when it can.
std::string NameProblem(const std::string& name);

}  // namespace pack
