// sfx pack's options for what Windows shows of a package: the version resource and the icon.
#pragma once

#include <string>

#include "pack/package_writer.h"
#include "tools/commands.h"

namespace tool {

enum class Taken { None, Taken, Refused };

// Looks at args[i]: None when it is no branding option; Taken when it and its value were
// taken into *branding (i then stands on the value); Refused, with the reason in *problem,
// when its value is missing or bad (exit code 2).
Taken TakeBrandingOption(const Args& args, size_t& i, pack::Branding* branding, std::string* problem);

}  // namespace tool
