// File names from the file system on the terminal: a hostile name must not drive it.
#pragma once

#include <string>

namespace tool {

// `name` as UTF-8 text with every control character (C0, DEL, C1) and every byte that is not
// part of a valid UTF-8 sequence written as \xNN.
std::string PrintablePath(const std::string& name);

}  // namespace tool
