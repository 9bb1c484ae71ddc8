/*
 * Tests pack::CheckSetupProgram, which sorts what it finds in a program image into a refusal,
 * warnings and notes. Also tests the manifest reader pack::ReadRequestedLevel together with
 * pack::LevelIs. Images come from the fixture::Program builder, which sets machine, subsystem,
 * characteristics, manifest and overlay before Image() produces the bytes; manifests come from
 * fixture::LevelManifest or ManifestWith. The table test joins each result into one text, then
 * checks how many findings of each kind it holds and that the expected phrase appears. A second
 * test cuts and corrupts one image position by position, and the manifest test feeds encodings and
 * XML shapes straight to the reader.
 */
#include "pack/setup_check.h"

#include <gtest/gtest.h>

#include "pack/manifest_level.h"
#include "tests/support/program_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::LevelManifest;
using fixture::Program;

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The manifest's text in UTF-16, with or without its byte-order mark.
Bytes Utf16(const std::string& s, bool bigEndian, bool mark) {
  // Widens each char with a zero byte on the side the byte order asks for, which is right only for
  // ASCII text such as these manifests. FE FF marks big-endian and FF FE little-endian.
  Bytes b;
  if (mark) b = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
  for (char c : s) {
    b.push_back(bigEndian ? 0 : uint8_t(c));
    b.push_back(bigEndian ? uint8_t(c) : 0);
  }
  return b;
}

std::string ManifestWith(const std::string& inside) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">" +
         inside + "</assembly>";
}

// A manifest with only a dependency, so it states no requestedExecutionLevel.
const std::string Levelless = ManifestWith(
    "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
    "name=\"Microsoft.Windows.Common-Controls\" "
    "version=\"6.0.0.0\" processorArchitecture=\"*\" "
    "publicKeyToken=\"6595b64144ccf1df\"/></dependentAssembly>"
    "</dependency>");

// Takes the image by value and truncates the copy to size bytes.
Bytes Cut(Bytes image, size_t size) {
  image.resize(size);
  return image;
}

// Each outcome fixes the counts checked below: Refused means a refusal, Warned exactly one
// warning, Noted exactly one note, and Quiet none of the three.
enum class Outcome { Refused, Warned, Noted, Quiet };

// One table for what Windows does with each kind of program the installer might start:
// refused (it cannot start at all), a warning (it will not start somewhere, or asks for
// administrator rights unasked), a note (it asks for them itself), or nothing to say.
TEST(SetupCheck, ReadsTheProgramAsWindowsWill) {
  const Bytes asInvoker = LevelManifest("asInvoker");
  const Bytes program = Program().Manifest(asInvoker).Image();
  // Inserts pack::LargestManifest spaces after the first 60 bytes, so the manifest outgrows that
  // limit by its whole original length.
  Bytes huge = LevelManifest("asInvoker");
  huge.insert(huge.begin() + 60, pack::LargestManifest, ' ');
  // Each case pairs an image with its outcome and a phrase of the expected message. "a header cut
  // short" cuts at 0x150, which is the 336 bytes its message quotes.
  struct {
    const char* what;
    Bytes image;
    Outcome outcome;
    std::string says;
  } cases[] = {
      {"a GUI program that runs as its invoker", program, Outcome::Quiet, ""},
      {"a console program", Program().Subsystem(3).Manifest(asInvoker).Image(), Outcome::Quiet, ""},
      {"a DLL", Program().Characteristics(0x2102).Manifest(asInvoker).Image(), Outcome::Refused,
       "is a DLL (a library), not a program"},
      {"an image not marked executable", Program().Characteristics(0x0100).Manifest(asInvoker).Image(),
       Outcome::Refused, "is not marked as executable"},
      {"a native program", Program().Subsystem(1).Manifest(asInvoker).Image(), Outcome::Refused,
       "is a native program (a driver or a boot-time program) (subsystem 1), not a Windows GUI or console "
       "program; Windows could not start it"},
      {"an EFI application", Program().Subsystem(10).Manifest(asInvoker).Image(), Outcome::Refused,
       "is an EFI application (subsystem 10)"},
      {"a processor Windows no longer runs on", Program().Machine(0x0200).Manifest(asInvoker).Image(),
       Outcome::Refused, "is built for another processor (machine type 0x0200)"},
      {"a 64-bit machine with a 32-bit header", Program().Machine(0x8664).Manifest(asInvoker).Image(),
       Outcome::Refused,
       "has a damaged PE header: a 64-bit machine type (0x8664) with a PE32 optional header"},
      {"a header cut short", Cut(program, 0x150), Outcome::Refused,
       "is cut short: the file (336 bytes) ends inside its section table; Windows could not start it"},
      {"a section cut short", Cut(program, fixture::ProgramSectionOffset + 0x40), Outcome::Refused,
       "is cut short: its section .rsrc ends at byte"},
      {"a 64-bit program",
       Program().Machine(0x8664).Wide().Characteristics(0x0022).Manifest(asInvoker).Image(), Outcome::Warned,
       "SETUP.EXE is a 64-bit program (x64); it will not start on 32-bit Windows"},
      // Installer detection looks at 32-bit programs only.
      {"a 64-bit program without a manifest",
       Program().Machine(0x8664).Wide().Characteristics(0x0022).Image(), Outcome::Warned,
       "is a 64-bit program"},
      {"an ARM64 program",
       Program().Machine(0xAA64).Wide().Characteristics(0x0022).Manifest(asInvoker).Image(), Outcome::Warned,
       "SETUP.EXE is a 64-bit ARM program (ARM64); it will start only on Windows on ARM"},
      {"a 32-bit ARM program", Program().Machine(0x01C4).Manifest(asInvoker).Image(), Outcome::Warned,
       "is a 32-bit ARM program; it will not start on x86 or x64 Windows"},
      {"no manifest", Program().Image(), Outcome::Warned,
       "SETUP.EXE has no manifest, so Windows takes it for an installer by its name and will ask for "
       "administrator rights before it starts (installer detection)"},
      {"a manifest without an execution level", Program().Manifest(Text(Levelless)).Image(), Outcome::Warned,
       "SETUP.EXE's manifest states no requestedExecutionLevel, so Windows takes it for an installer"},
      {"highestAvailable", Program().Manifest(LevelManifest("highestAvailable")).Image(), Outcome::Quiet, ""},
      {"requireAdministrator", Program().Manifest(LevelManifest("requireAdministrator")).Image(),
       Outcome::Noted,
       "SETUP.EXE asks for administrator rights (requireAdministrator): Windows will ask the user"},
      {"a level written in other case", Program().Manifest(LevelManifest("ASINVOKER")).Image(),
       Outcome::Quiet, ""},
      {"a level Windows does not know", Program().Manifest(LevelManifest("asAdmin")).Image(), Outcome::Warned,
       "SETUP.EXE's manifest asks for the execution level \"asAdmin\", which is not asInvoker"},
      {"an element without a level",
       Program()
           .Manifest(Text(ManifestWith("<trustInfo><security><requestedPrivileges>"
                                       "<requestedExecutionLevel uiAccess=\"false\"/>"
                                       "</requestedPrivileges></security></trustInfo>")))
           .Image(),
       Outcome::Warned, "SETUP.EXE's requestedExecutionLevel has no level attribute"},
      {"UI access",
       Program()
           .Manifest(Text(ManifestWith("<requestedExecutionLevel level=\"asInvoker\" "
                                       "uiAccess=\"true\"/>")))
           .Image(),
       Outcome::Warned, "asks for uiAccess=\"true\""},
      {"a manifest resource of absurd size",
       Program().Manifest(asInvoker).ClaimedManifestSize(0x7FFFFFF0).Image(), Outcome::Warned,
       "SETUP.EXE's resources are damaged where Windows looks for its manifest"},
      {"a manifest too large to be one", Program().Manifest(huge).Image(), Outcome::Warned,
       "SETUP.EXE's manifest is " + std::to_string(huge.size()) + " bytes, more than any manifest holds"},
      {"a manifest that is not text", Program().Manifest(Utf16(Levelless, false, false)).Image(),
       Outcome::Warned, "is neither UTF-8 nor UTF-16 text with a byte-order mark; Windows may refuse"},
  };
  // Refusal, warnings and notes are joined into one text, so the phrase may come from any of them.
  // An empty phrase matches any text, so quiet cases rest on the counts alone.
  for (auto& c : cases) {
    pack::SetupFindings found = pack::CheckSetupProgram(c.image, "SETUP.EXE");
    std::string all = found.refusal;
    for (auto& w : found.warnings) all += "\nwarning: " + w;
    for (auto& n : found.notes) all += "\nnote: " + n;
    SCOPED_TRACE(std::string(c.what) + ":\n" + all);
    EXPECT_EQ(!found.refusal.empty(), c.outcome == Outcome::Refused);
    EXPECT_EQ(found.warnings.size(), c.outcome == Outcome::Warned ? 1u : 0u);
    EXPECT_EQ(found.notes.size(), c.outcome == Outcome::Noted ? 1u : 0u);
    EXPECT_NE(all.find(c.says), std::string::npos);
  }
}

// Every prefix of a real image, and every prefix of its headers with each byte set to each
// value the checks care about, is read without a byte outside the buffer (the sanitizers watch)
// and refused with a reason or accepted.
TEST(SetupCheck, ReadsEveryDamagedImageSafely) {
  const Bytes manifest = LevelManifest("asInvoker");
  // A 100-byte overlay follows the section, so the prefix loop also covers cuts that remove only
  // padding or overlay.
  const Bytes program = Program().Manifest(manifest).Overlay(Bytes(100, 'x')).Image();
  // The loader maps the section's data up to its virtual size, the resource tree then the
  // manifest; the rest of the raw data is padding, after it the overlay.
  const size_t mappedEnd = fixture::ProgramSectionOffset + 0x58 + manifest.size();
  // Every prefix from empty to whole is checked. A prefix must be refused exactly while it ends
  // before mappedEnd, and accepted from there on even though padding and overlay are missing.
  for (size_t size = 0; size <= program.size(); ++size) {
    pack::SetupFindings found = pack::CheckSetupProgram(Cut(program, size), "SETUP.EXE");
    EXPECT_EQ(found.refusal.empty(), size >= mappedEnd) << "cut at " << size << ": " << found.refusal;
  }
  // Each byte of the headers and of the section's first 0x60 bytes is set in turn to 0, 0x7F and
  // 0xFF, giving three images per position. The only explicit check is that no warning is empty,
  // since refusal and acceptance are both allowed.
  for (size_t at = 0; at < fixture::ProgramSectionOffset + 0x60; ++at)
    for (uint8_t value : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
      Bytes damaged = program;
      damaged[at] = value;
      pack::SetupFindings found = pack::CheckSetupProgram(damaged, "SETUP.EXE");
      for (const std::string& w : found.warnings) EXPECT_FALSE(w.empty());
    }
}

// The manifest as Windows reads it: UTF-8, with or without its mark, or UTF-16 with a mark;
// the element by its local name, in any quotes, never inside a comment, CDATA or an
// attribute's value, and no entity expanded.
TEST(ManifestLevel, FindsTheLevelWhereverTheXmlPutsIt) {
  const std::string plain = ManifestWith(
      "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security>"
      "<requestedPrivileges><requestedExecutionLevel level=\"asInvoker\"/>"
      "</requestedPrivileges></security></trustInfo>");
  // elevated is a bare element placed after decoys, so the level found shows which element the
  // reader actually took.
  const std::string elevated = "<requestedExecutionLevel level=\"requireAdministrator\"/>";
  struct {
    const char* what;
    Bytes manifest;
    bool stated;
    std::string level;
    std::string unreadable;
  } cases[] = {
      {"UTF-8", Text(plain), true, "asInvoker", ""},
      {"UTF-8 with its mark",
       [&] {
         Bytes b = {0xEF, 0xBB, 0xBF};
         b.insert(b.end(), plain.begin(), plain.end());
         return b;
       }(),
       true, "asInvoker", ""},
      {"UTF-16, little-endian", Utf16(plain, false, true), true, "asInvoker", ""},
      {"UTF-16, big-endian", Utf16(plain, true, true), true, "asInvoker", ""},
      {"UTF-16 without its mark", Utf16(plain, false, false), false, "",
       "is neither UTF-8 nor UTF-16 text with a byte-order mark"},
      {"UTF-32",
       [&] {
         Bytes b = {0xFF, 0xFE, 0, 0};
         for (char c : plain) b.insert(b.end(), {uint8_t(c), 0, 0, 0});
         return b;
       }(),
       false, "", "is UTF-32 text"},
      {"a terminating zero",
       [&] {
         Bytes b = Text(plain);
         b.push_back(0);
         return b;
       }(),
       true, "asInvoker", ""},
      {"a namespace prefix",
       Text(ManifestWith("<ms_asmv2:trustInfo xmlns:ms_asmv2=\"urn:schemas-microsoft-com:asm.v2\">"
                         "<ms_asmv2:requestedExecutionLevel level=\"highestAvailable\"></ms_asmv2:"
                         "requestedExecutionLevel></ms_asmv2:trustInfo>")),
       true, "highestAvailable", ""},
      {"single quotes and spaces around =",
       Text(
           ManifestWith("<requestedExecutionLevel\n  uiAccess = 'false'  level = 'requireAdministrator' />")),
       true, "requireAdministrator", ""},
      {"a commented-out element first",
       Text(ManifestWith("<!-- <requestedExecutionLevel level=\"asInvoker\"/> -->" + elevated)), true,
       "requireAdministrator", ""},
      {"only a commented-out element",
       Text(ManifestWith("<!-- <requestedExecutionLevel level=\"asInvoker\"/> -->")), false, "", ""},
      {"the element's text in CDATA and in a value",
       Text(ManifestWith("<description a=\"<requestedExecutionLevel level='asInvoker'/>\">"
                         "<![CDATA[<requestedExecutionLevel level=\"asInvoker\"/>]]></description>" +
                         elevated)),
       true, "requireAdministrator", ""},
      {"a longer name", Text(ManifestWith("<requestedExecutionLevelX level=\"asInvoker\"/>")), false, "", ""},
      {"an entity of the document type",
       Text("<?xml version=\"1.0\"?><!DOCTYPE assembly [<!ENTITY up \"asInvoker\">]>"
            "<assembly><requestedExecutionLevel level=\"&up;\"/></assembly>"),
       true, "&up;", ""},
      {"an unclosed comment", Text(ManifestWith("<!-- " + elevated)), false, "",
       "is not well-formed XML (an unclosed comment"},
      {"an unquoted value", Text(ManifestWith("<requestedExecutionLevel level=asInvoker/>")), false, "",
       "is not well-formed XML (an unquoted attribute value"},
      {"an unclosed tag", Text("<assembly manifestVersion=\"1.0\""), false, "", "an unclosed tag"},
      {"nothing", {}, false, "", ""},
  };
  // stated tells whether an element with a level was found. level is the attribute's raw text,
  // which in the entity case stays "&up;".
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    pack::RequestedLevel found = pack::ReadRequestedLevel(c.manifest.data(), c.manifest.size());
    EXPECT_EQ(found.stated, c.stated);
    EXPECT_EQ(found.level, c.level);
    // An empty expectation demands no unreadable text at all; otherwise the reason need only
    // contain the phrase.
    if (c.unreadable.empty())
      EXPECT_EQ(found.unreadable, "");
    else
      EXPECT_NE(found.unreadable.find(c.unreadable), std::string::npos) << found.unreadable;
  }
}

// Matching ignores case but not length: a trailing space, a missing letter or an empty string does
// not match.
TEST(ManifestLevel, ComparesLevelsWithoutCase) {
  EXPECT_TRUE(pack::LevelIs("requireadministrator", "requireAdministrator"));
  EXPECT_TRUE(pack::LevelIs("AsInvoker", "asInvoker"));
  EXPECT_FALSE(pack::LevelIs("asInvoker ", "asInvoker"));
  EXPECT_FALSE(pack::LevelIs("asInvoke", "asInvoker"));
  EXPECT_FALSE(pack::LevelIs("", "asInvoker"));
}

}  // namespace
