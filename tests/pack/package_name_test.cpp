// The names a package may take: those Windows creates as written, whichever system builds it.
#include "pack/package_name.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a name with null, meaning PackageNameProblem must return an empty string, or with
// a fragment that must appear somewhere in the reason it gives. Only the fragment is checked, so
// the rest of the wording can vary.
struct NameCase {
  const char* name;
  const char* refusal;  // a part of the reason, or null for a name that is taken
};

// Device names are refused in any case, with or without an extension, and with a blank before the
// dot. Longer names that only begin with one (CONSOLE, COM10, COMA, AUXILIARY) are taken. A
// trailing dot is reported as that, even on CON.
const NameCase NameCases[] = {
    {"PELOX152.EXE", nullptr},
    {"setup.exe", nullptr},
    {"Pelox 1.52 (x86).exe", nullptr},
    {"\xC3\xA9t\xC3\xA9.exe", nullptr},
    {".pelox.exe", nullptr},
    {"CONSOLE.EXE", nullptr},
    {"CON-tool.exe", nullptr},
    {"COM10.exe", nullptr},
    {"COMA.exe", nullptr},
    {"LPT.exe", nullptr},
    {"NULL", nullptr},
    {"AUXILIARY.exe", nullptr},
    {"CON", "device"},
    {"con", "device"},
    {"CON.exe", "device"},
    {"Con.tar.gz", "device"},
    {"CON .exe", "device"},
    {"PRN", "device"},
    {"AUX.exe", "device"},
    {"NUL.exe", "device"},
    {"nul", "device"},
    {"CONIN$", "device"},
    {"CONOUT$", "device"},
    {"conout$.exe", "device"},
    {"COM0", "device"},
    {"COM1.txt", "device"},
    {"com9.exe", "device"},
    {"LPT1", "device"},
    {"LPT9.exe", "device"},
    {"COM\xC2\xB9.exe", "device"},
    {"LPT\xC2\xB3", "device"},
    {"PELOX.EXE.", "dot or blank"},
    {"PELOX.EXE ", "dot or blank"},
    {"CON.", "dot or blank"},
    {"PELOX.EXE:stream", "':'"},
    {"C:PELOX.EXE", "':'"},
    {"a<b.exe", "'<'"},
    {"a>b.exe", "'>'"},
    {"a\"b.exe", "'\"'"},
    {"a\\b.exe", "'\\'"},
    {"a|b.exe", "'|'"},
    {"a?.exe", "'?'"},
    {"*.exe", "'*'"},
    {"tab\t.exe", "control character"},
    {"\x1B]0;title\x07.exe", "control character"},
    {"", "names a folder"},
    {".", "names a folder"},
    {"..", "names a folder"},
};

// Every row runs even after a failure, and SCOPED_TRACE labels each failure with the name that
// caused it.
TEST(PackageName, OnlyANameWindowsCreatesAsWritten) {
  for (const NameCase& c : NameCases) {
    SCOPED_TRACE(c.name);
    std::string why = pack::PackageNameProblem(c.name);
    // An accepted name must give exactly the empty string, not just text without a reason in it.
    if (!c.refusal)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
  }
}

}  // namespace
