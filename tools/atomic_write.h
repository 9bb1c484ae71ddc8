// Writes a file so that its name holds either what was there before or the whole new content.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// Writes `bytes` into a new file beside `path` and renames it over `path` once complete.
// The new file is created exclusively under an unpredictable name, so that nothing planted
// in the directory (a symbolic link above all) is followed; it has `mode` less the umask. It
// is removed on every failure, and when SIGINT, SIGTERM or SIGHUP ends the process meanwhile.
// Returns "" or why the file could not be written.
std::string WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode);

}  // namespace tool
