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
  // What Windows will make of SETUP.EXE (pack/setup_check.h): always shown, and shown unless
  // quiet.
  std::vector<std::string> setupWarnings, setupNotes;
};

// Why a directory cannot be packed: `name` is the file (or the directory itself) concerned,
// as the file system spells it, empty for the directory as a whole.
struct SourceProblem {
  std::string name;
  std::string reason;
};

// Reads every regular file of `dir` (symbolic links to regular files count as files).
// `clampTime`, when set (SOURCE_DATE_EPOCH), is the latest modification time a file may
// carry. On refusal returns nullopt with every reason found in *problems. A directory is
// refused before any file is read when its names, kinds or total size rule it out; so is a
// SETUP.EXE that Windows could not start.
std::optional<SourceListing> ReadSourceDir(const std::string& dir, std::optional<long long> clampTime,
                                           std::vector<SourceProblem>* problems);

// Why `name` cannot go into a package, or "" when it can.
std::string NameProblem(const std::string& name);

}  // namespace pack
