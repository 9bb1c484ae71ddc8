#include "pack/package_name.h"

#include <cstdint>

namespace pack {

namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Windows opens the device, not a file, for these names, whatever follows the first dot and
// with blanks before it ("NUL .exe" too); the superscript digits count as digits for the ports.
bool IsDeviceName(const std::string& name) {
  size_t n = name.find('.');
  if (n == std::string::npos) n = name.size();
  while (n > 0 && name[n - 1] == ' ') --n;
  std::string base;
  for (size_t i = 0; i < n; ++i) base += Upper(name[i]);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == device) return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  std::string digit = base.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

std::string PackageNameProblem(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return "names a folder, not the package's file";
  for (char c : name) {
    if (uint8_t(c) < 32) return "holds a control character, which Windows does not take in a file name";
    if (std::string("<>:\"\\|?*").find(c) != std::string::npos)
      return std::string("holds '") + c + "', which Windows does not take in a file name" +
             (c == ':' ? " (it would name a stream of another file)" : "");
  }
  if (name.back() == '.' || name.back() == ' ')
    return "ends in a dot or blank, which Windows drops: the package would take another name";
  if (IsDeviceName(name))
    return "is a device's name on Windows, not a file's (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$ and "
           "CONOUT$, with any extension)";
  return "";
}

}  // namespace pack
