// Where sfx pack may write the package: never over or into the directory being packed, over
// one of its files, the stub or the icon, nor over anything but a regular file, and only
// under a name Windows takes. Places are told apart by the files' identities (device and
// inode; the volume and file id on Windows), not by how their paths are spelt: a prefix such
// as \\?\, a separator, the case, a short name, a link, a junction or a substituted drive
// leads to the same identity as any other spelling of the place.
#pragma once

#include <string>

#include "tools/pack_options.h"

namespace tool {

// Before anything is written: "" or why the package may not be written at options.output
// (what follows its path in the message; exit code 2).
std::string OutputProblem(const PackOptions& options);

// Once the package's temporary file `fd`, opened as `temporary`, exists and with it the
// folders made for it: "" or why the package may not lie there, in *code the exit code. This
// settles what the first check cannot tell before the folders exist (a ".." after a folder
// still to be made) and what changed meanwhile.
std::string PlacedOutputProblem(const PackOptions& options, int fd, const std::string& temporary, int* code);

}  // namespace tool
