// sfx pack's options for what the package shows: the version resource and the icon Windows
// shows, and the installer's question, caption and work directory.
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
