// The package's own file name, which must be one that Windows creates as written: the
// package is a Windows program, copied to and started on Windows, whichever system built it.
#pragma once

#include <string>

namespace pack {

// "" when `name` (the last component of the package's path) is such a name; otherwise why
// not: a device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, CONIN$, CONOUT$, in any
// case and with any extension), a trailing dot or blank (which Windows drops, so the package
// would take another name), a character Windows does not take in a file name (< > : " \ | ?
// * or a control character; a colon would name a stream of another file), or no name at all.
std::string PackageNameProblem(const std::string& name);

}  // namespace pack
