/*
 * Builds a minimal PE image field by field: a DOS header pointing at the PE header, file and
 * optional headers, one section table entry and one section at file offset ProgramSectionOffset
 * and RVA 0x1000. With a manifest, the section is a resource tree leading to it and the resource
 * data directory names it; without one, it holds three bytes of code. The overlay follows the
 * padded section.
 */
#include "tests/support/program_image.h"

#include <cstring>

namespace fixture {

namespace {

// Little-endian; Put32 writes the low half first.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF), Put16(b, at + 2, v >> 16);
}

constexpr uint32_t SectionRva = 0x1000, SectionAlignment = 0x1000, FileAlignment = 0x200;

// A resource section at SectionRva holding one resource: type 24, id 1, language 0x409.
std::vector<uint8_t> ResourceSection(const std::vector<uint8_t>& manifest, uint32_t claimedSize) {
  // Three directories of 0x18 bytes (16-byte header plus one 8-byte entry) at 0x00, 0x18 and 0x30,
  // then a 16-byte data entry at 0x48, so the manifest starts at 0x58.
  std::vector<uint8_t> s(0x58);
  auto directory = [&](size_t at, uint32_t id, uint32_t target) {
    Put16(s, at + 14, 1);  // one entry, by id
    Put32(s, at + 16, id);
    Put32(s, at + 20, target);
  };
  // The high bit marks a subdirectory; the language entry lacks it and so points at the data
  // entry.
  directory(0x00, 24, 0x80000000u | 0x18);
  directory(0x18, 1, 0x80000000u | 0x30);
  directory(0x30, 0x409, 0x48);
  // The data entry holds an RVA rather than a section offset: 0x1000 + 0x58 = 0x1058.
  Put32(s, 0x48, SectionRva + 0x58);
  Put32(s, 0x4C, claimedSize);
  s.insert(s.end(), manifest.begin(), manifest.end());
  return s;
}

}  // namespace

std::vector<uint8_t> Program::Image() const {
  // For PE32 the optional header is 96 + 16 * 8 = 224 bytes, so the section table starts at 0x40 +
  // 24 + 224 = 0x120; PE32+ has a 112-byte fixed part.
  bool wide = magic_ == 0x20B;
  const size_t pe = 0x40, optional = pe + 24;
  const uint32_t fixedPart = wide ? 112 : 96, optionalSize = fixedPart + 16 * 8;
  const size_t table = optional + optionalSize;

  std::vector<uint8_t> data =
      manifest_ ? ResourceSection(*manifest_, claimedManifestSize_.value_or(uint32_t(manifest_->size())))
                : std::vector<uint8_t>{0x31, 0xC0, 0xC3};  // xor eax, eax; ret
  // Rounds up to FileAlignment: three bytes of code take 0x200 raw bytes.
  uint32_t rawSize = (uint32_t(data.size()) + FileAlignment - 1) & ~(FileAlignment - 1);

  std::vector<uint8_t> b(ProgramSectionOffset + rawSize);
  b[0] = 'M', b[1] = 'Z';
  Put32(b, 0x3C, pe);
  std::memcpy(&b[pe], "PE\0\0", 4);
  Put16(b, pe + 4, machine_);
  Put16(b, pe + 6, 1);
  Put16(b, pe + 20, optionalSize);
  Put16(b, pe + 22, characteristics_);

  Put16(b, optional, magic_);
  Put32(b, optional + 16, SectionRva);  // entry point
  // PE32+ keeps a 64-bit base at offset 24, written as two 32-bit halves; PE32 keeps a 32-bit base
  // at 28.
  if (wide)
    Put32(b, optional + 24, 0x40000000), Put32(b, optional + 28, 1);  // image base 0x140000000
  else
    Put32(b, optional + 28, 0x00400000);
  Put32(b, optional + 32, SectionAlignment);
  Put32(b, optional + 36, FileAlignment);
  Put16(b, optional + 40, wide ? 6 : 5);                   // operating system version
  Put16(b, optional + 48, wide ? 6 : 5);                   // subsystem version
  Put32(b, optional + 56, SectionRva + SectionAlignment);  // size of image
  Put32(b, optional + 60, uint32_t(ProgramSectionOffset));
  Put16(b, optional + 68, subsystem_);
  Put16(b, optional + 70, 0x8140);  // NX, dynamic base, terminal-server aware
  // The last four bytes of the fixed part hold the number of data directories.
  Put32(b, optional + fixedPart - 4, 16);
  if (manifest_) {
    // Directory 2, the resource directory, lies 16 bytes past the fixed part.
    Put32(b, optional + fixedPart + 16, SectionRva);
    Put32(b, optional + fixedPart + 20, uint32_t(data.size()));
  }

  std::memcpy(&b[table], manifest_ ? ".rsrc" : ".text", 5);
  Put32(b, table + 8, uint32_t(data.size()));
  Put32(b, table + 12, SectionRva);
  Put32(b, table + 16, rawSize);
  Put32(b, table + 20, uint32_t(ProgramSectionOffset));
  Put32(b, table + 36, manifest_ ? 0x40000040u : 0x60000020u);  // read-only data, or code

  std::copy(data.begin(), data.end(), b.begin() + ProgramSectionOffset);
  b.insert(b.end(), overlay_.begin(), overlay_.end());
  return b;
}

std::vector<uint8_t> LevelManifest(const std::string& level) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
      "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
      "    <security>\n"
      "      <requestedPrivileges>\n"
      "        <requestedExecutionLevel level=\"" +
      level +
      "\" uiAccess=\"false\"/>\n"
      "      </requestedPrivileges>\n"
      "    </security>\n"
      "  </trustInfo>\n"
      "</assembly>\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace fixture
