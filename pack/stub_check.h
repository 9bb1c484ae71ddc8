// Whether a PE image is this project's installer stub, before a package is built on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// Why `image` cannot be the stub of a package, or "". The stub is known by the resources
// its dialog needs: dialog 1, holding the static controls for the status line and the bar,
// and icon group 1. Any other program would give a "package" that installs nothing.
std::string StubProblem(const std::vector<uint8_t>& image);

}  // namespace pack
