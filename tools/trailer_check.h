// The package's integrity trailer, checked by the stub's own code, for the sfx commands.
#pragma once

#include <string>

namespace tool {

// Checks the file at `path` against its 8-byte trailer with the installer's own check and
// writes a human-readable report (verdict, trailer and computed words in hex) to *report.
// False when the package fails the check or cannot be checked at all. Whether a file is a
// package at all is settled before (tools/package_input.h).
bool CheckTrailer(const std::string& path, std::string* report);

}  // namespace tool
