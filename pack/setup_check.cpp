/*
 * Decides whether Windows would start a program image and what it will ask of the user, as
 * SetupFindings. CheckSetupProgram runs HeaderProblem, which walks the DOS, PE and optional
 * headers and the section table, checking each range against the file size and filling four header
 * fields. KindProblem then judges those fields, and the first non-empty text becomes the refusal
 * and ends the check. Otherwise the machine type may add a warning, and ReadManifest turns the
 * program manifest's requested execution level into warnings or notes.
 */
#include "pack/setup_check.h"

#include <algorithm>
#include <cstdio>

#include "pack/manifest_level.h"
#include "win32/pe_resources.h"

namespace pack {

namespace {

constexpr uint16_t ExecutableImage = 0x0002, Library = 0x2000;
constexpr uint16_t Pe32 = 0x10B, Pe32Plus = 0x20B;
constexpr uint16_t WindowsGui = 2, WindowsConsole = 3;
constexpr uint16_t I386 = 0x014C, Amd64 = 0x8664, Arm64 = 0xAA64, ArmThumb2 = 0x01C4;
constexpr uint16_t ManifestType = 24, ProgramManifest = 1;  // RT_MANIFEST, the one a process gets
constexpr size_t SectionHeaderSize = 40;

// Little-endian reads with no bounds check of their own: the caller must already know that bytes
// at..at+1 (or at..at+3 for Get32) lie inside b.
uint32_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | uint32_t(b[at + 1]) << 8;
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}

std::string Hex(uint32_t v) {
  char text[16];
  // "%04X" pads to at least four digits, so 0x14C prints as "0x014C"; a full 32-bit value needs 10
  // characters plus the terminator, which fits in 16.
  std::snprintf(text, sizeof text, "0x%04X", unsigned(v));
  return text;
}

// What a subsystem number means, for the refusal of one the installer cannot start.
std::string SubsystemMeaning(uint32_t subsystem) {
  // Subsystems 2 and 3 are absent because KindProblem accepts them and never asks for their
  // meaning; 0, 15 and anything else fall to the default.
  switch (subsystem) {
    case 1: return "a native program (a driver or a boot-time program)";
    case 5: return "an OS/2 console program";
    case 7: return "a POSIX console program";
    case 8: return "a Windows 9x driver";
    case 9: return "a Windows CE program";
    case 10: return "an EFI application";
    case 11: return "an EFI boot service driver";
    case 12: return "an EFI run-time driver";
    case 13: return "an EFI ROM image";
    case 14: return "an Xbox program";
    case 16: return "a Windows boot application";
    default: return "a program for an unknown subsystem";
  }
}

// A section's name as its header spells it, printable whatever the bytes.
std::string SectionName(const std::vector<uint8_t>& b, size_t header) {
  std::string name;
  // The name field is 8 bytes with no terminator required, so the loop stops at the first NUL or
  // after 8 bytes. Anything outside 0x21..0x7E, spaces included, becomes '?'.
  for (size_t i = 0; i < 8 && b[header + i]; ++i)
    name += b[header + i] > 0x20 && b[header + i] < 0x7F ? char(b[header + i]) : '?';
  return name.empty() ? "(unnamed)" : name;
}

// Why the loader would refuse the headers, or "". On "" *characteristics, *machine, *magic
// and *subsystem hold the fields the other checks need.
std::string HeaderProblem(const std::vector<uint8_t>& b, uint32_t* characteristics, uint32_t* machine,
                          uint32_t* magic, uint32_t* subsystem) {
  const std::string cut = "is cut short: ";
  const std::string unstartable = "; Windows could not start it";
  if (b.empty()) return "is empty; the installer could not start it";
  if (!standin::LooksLikePe(b))
    return "is not a Windows program (no MZ and PE headers); the installer could not start it";
  // pe is 64-bit, so a header offset as large as 0xFFFFFFFF cannot wrap in pe + 24 and slip past
  // the size check.
  uint64_t pe = Get32(b, 0x3C);
  if (pe + 24 > b.size())
    return cut + "the file (" + std::to_string(b.size()) + " bytes) ends inside its PE header" + unstartable;
  *machine = Get16(b, pe + 4);
  uint32_t sections = Get16(b, pe + 6), optionalSize = Get16(b, pe + 20);
  *characteristics = Get16(b, pe + 22);
  uint64_t optional = pe + 24;
  if (optional + optionalSize > b.size())
    return cut + "the file (" + std::to_string(b.size()) + " bytes) ends inside its optional header" +
           unstartable;
  *magic = optionalSize >= 2 ? Get16(b, optional) : 0;
  if (*magic != Pe32 && *magic != Pe32Plus)
    return "has a damaged PE header: its optional header is neither PE32 nor PE32+ (magic " + Hex(*magic) +
           ")" + unstartable;
  // Up to and including the number of data directories, which every loader reads.
  uint32_t fixedPart = *magic == Pe32 ? 96 : 112;
  if (optionalSize < fixedPart)
    return "has a damaged PE header: its optional header is " + std::to_string(optionalSize) +
           " bytes, too short for a " + (*magic == Pe32 ? "PE32" : "PE32+") + " image (" +
           std::to_string(fixedPart) + ")" + unstartable;
  *subsystem = Get16(b, optional + 68);
  uint64_t table = optional + optionalSize;
  // The product is taken in 64 bits; at most 65535 headers of 40 bytes each are needed.
  if (table + uint64_t(sections) * SectionHeaderSize > b.size())
    return cut + "the file (" + std::to_string(b.size()) + " bytes) ends inside its section table" +
           unstartable;
  // A file cut short in transfer loses its last sections' data first. Only the bytes the
  // loader maps count: a section's raw size may be rounded up past its virtual size.
  for (uint32_t i = 0; i < sections; ++i) {
    size_t header = size_t(table) + i * SectionHeaderSize;
    uint64_t virtualSize = Get32(b, header + 8), rawSize = Get32(b, header + 16),
             rawAt = Get32(b, header + 20);
    // A zero virtual size means the raw size counts whole. For example, virtualSize 0x1200,
    // rawSize 0x1400 and rawAt 0x400 give mapped 0x1200 and an end at 0x1600, refused for a
    // 0x1500-byte file. Sections with no file data (mapped 0) are skipped.
    uint64_t mapped = virtualSize ? std::min(virtualSize, rawSize) : rawSize;
    if (mapped && rawAt + mapped > b.size())
      return cut + "its section " + SectionName(b, header) + " ends at byte " +
             std::to_string(rawAt + mapped) + ", past the end of the file (" + std::to_string(b.size()) +
             " bytes)" + unstartable;
  }
  return "";
}

// Why the kind of image rules it out, or "".
std::string KindProblem(uint32_t characteristics, uint32_t machine, uint32_t magic, uint32_t subsystem) {
  const std::string unstartable = "; Windows could not start it";
  // A DLL normally carries the executable flag too, so the library test comes first to give the
  // more exact reason.
  if (characteristics & Library)
    return "is a DLL (a library), not a program; the installer could not start it";
  if (!(characteristics & ExecutableImage))
    return "is not marked as executable (IMAGE_FILE_EXECUTABLE_IMAGE is clear, as in a failed link's "
           "output)" +
           unstartable;
  // x64 and ARM64 must pair with PE32+, and x86 and ARM Thumb-2 with PE32. For example, machine
  // 0x8664 with magic 0x10B is reported as a damaged header.
  bool wide = machine == Amd64 || machine == Arm64;
  if (!wide && machine != I386 && machine != ArmThumb2)
    return "is built for another processor (machine type " + Hex(machine) + "), not x86, x64 or ARM" +
           unstartable;
  if (wide != (magic == Pe32Plus))
    return std::string("has a damaged PE header: a ") + (wide ? "64-bit" : "32-bit") + " machine type (" +
           Hex(machine) + ") with a " + (magic == Pe32Plus ? "PE32+" : "PE32") + " optional header" +
           unstartable;
  if (subsystem != WindowsGui && subsystem != WindowsConsole)
    return "is " + SubsystemMeaning(subsystem) + " (subsystem " + std::to_string(subsystem) +
           "), not a Windows GUI or console program" + unstartable;
  return "";
}

// What the manifest asks of User Account Control, as warnings and notes about `name`.
void ReadManifest(const std::vector<uint8_t>& image, const std::string& name, bool program32,
                  SetupFindings* findings) {
  const std::string mayNotStart = "; Windows may refuse to start it";
  standin::PeResourceSpan span{};
  // A damaged resource tree is only a warning, not a refusal, and it ends the manifest checks.
  standin::PeLookup lookup = standin::LookUpPeResource(image, ManifestType, ProgramManifest, &span);
  if (lookup == standin::PeLookup::Damaged) {
    findings->warnings.push_back(name + "'s resources are damaged where Windows looks for its manifest (" +
                                 "the resource directory or the data lies outside the file)" + mayNotStart);
    return;
  }
  // With no manifest found, asked keeps its default-constructed value and goes straight to the
  // stated test below.
  RequestedLevel asked;
  if (lookup == standin::PeLookup::Found) {
    asked = ReadRequestedLevel(image.data() + span.offset, span.size);
    if (!asked.unreadable.empty()) {
      findings->warnings.push_back(name + "'s manifest " + asked.unreadable + mayNotStart);
      return;
    }
  }
  if (!asked.stated) {
    // Installer detection: Windows takes a 32-bit program without an execution level whose
    // name says "setup" for an installer and starts it only with administrator rights.
    if (program32)
      findings->warnings.push_back(
          name +
          (lookup == standin::PeLookup::Found ? "'s manifest states no requestedExecutionLevel"
                                              : " has no manifest") +
          ", so Windows takes it for an installer by its name and will ask for administrator rights "
          "before it starts (installer detection); if it does not need them, embed a manifest with "
          "<requestedExecutionLevel level=\"asInvoker\"/> (see \"Windows and your SETUP.EXE\" in the "
          "README)");
    // A PE32+ program that states no level gets no finding at all; installer detection concerns
    // only 32-bit programs.
    return;
  }
  // uiAccess is warned about on its own and does not stop the level checks below.
  if (asked.uiAccess)
    findings->warnings.push_back(
        name +
        "'s manifest asks for uiAccess=\"true\", which Windows grants only to a signed "
        "program in a secure folder such as Program Files, not in the temporary "
        "folder the installer starts it from" +
        mayNotStart);
  if (!asked.hasLevel) {
    findings->warnings.push_back(name + "'s requestedExecutionLevel has no level attribute" + mayNotStart);
  } else if (LevelIs(asked.level, "requireAdministrator")) {
    findings->notes.push_back(
        name +
        " asks for administrator rights (requireAdministrator): Windows will ask the user "
        "to allow it, or for an administrator's password, before it starts");
  } else if (!LevelIs(asked.level, "asInvoker") && !LevelIs(asked.level, "highestAvailable")) {
    std::string shown;
    // The level text comes from the manifest, so bytes outside printable ASCII are replaced before
    // it goes into a message.
    for (char c : asked.level) shown += c >= 0x20 && c < 0x7F ? c : '?';
    findings->warnings.push_back(name + "'s manifest asks for the execution level \"" + shown +
                                 "\", which is not asInvoker, highestAvailable or requireAdministrator" +
                                 mayNotStart);
  }
}

}  // namespace

SetupFindings CheckSetupProgram(const std::vector<uint8_t>& image, const std::string& name) {
  SetupFindings findings;
  uint32_t characteristics = 0, machine = 0, magic = 0, subsystem = 0;
  // The four fields start at zero and are meaningful only when HeaderProblem returns "".
  findings.refusal = HeaderProblem(image, &characteristics, &machine, &magic, &subsystem);
  // KindProblem runs only on headers that passed, since it relies on the fields HeaderProblem
  // filled.
  if (findings.refusal.empty()) findings.refusal = KindProblem(characteristics, machine, magic, subsystem);
  if (!findings.refusal.empty()) return findings;

  // x86 gets no machine warning: it is the processor the installer itself targets.
  if (machine == Amd64)
    findings.warnings.push_back(name +
                                " is a 64-bit program (x64); it will not start on 32-bit Windows, "
                                "where the installer itself runs");
  else if (machine == Arm64)
    findings.warnings.push_back(name +
                                " is a 64-bit ARM program (ARM64); it will start only on Windows on ARM, "
                                "not on 32-bit Windows or on x86 and x64 PCs");
  else if (machine == ArmThumb2)
    findings.warnings.push_back(name +
                                " is a 32-bit ARM program; it will not start on x86 or x64 Windows, "
                                "32-bit Windows included");
  // After KindProblem, a PE32 image is either x86 or 32-bit ARM, and both count as 32-bit for
  // installer detection.
  ReadManifest(image, name, magic == Pe32, &findings);
  return findings;
}

}  // namespace pack
