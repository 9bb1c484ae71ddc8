// Whether Windows will start a package's SETUP.EXE when the installer asks it to, and what it
// asks of the user first: the program's headers read as the loader reads them, its
// application manifest as User Account Control reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct SetupFindings {
  // Why Windows could not start the program at all, or "": such a package is refused.
  std::string refusal;
  // What goes wrong on some Windows or for some users: always shown.
  std::vector<std::string> warnings;
  // What users will see because the program asks for it: shown unless the publisher wants
  // quiet.
  std::vector<std::string> notes;
};

// Reads `image`, the program packed as `name` (SETUP.EXE as the directory spells it). Each
// text names the file and says what follows for the user; a refusal reads after "NAME: ".
SetupFindings CheckSetupProgram(const std::vector<uint8_t>& image, const std::string& name);

}  // namespace pack
