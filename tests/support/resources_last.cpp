/*
 * Reorders a stub whose last two sections are resources then relocations, so that relocations take
 * the resource section's old place and resources follow them in both file and memory. Headers are
 * read at fixed offsets, both sections' bytes are copied, and every data-entry address in the
 * resource tree is shifted by the distance the section moved. The two section headers, two data
 * directories, SizeOfImage and checksum are then rewritten.
 */
#include "tests/support/resources_last.h"

#include <algorithm>

#include "pack/pe_resource_writer.h"

namespace fixture {

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t AlignUp(uint32_t v, uint32_t a) {
  return (v + a - 1) / a * a;
}

// Adds `delta` to the address of every data entry under the directory at `dir` of `section`.
void MoveDataEntries(std::vector<uint8_t>& section, uint32_t dir, uint32_t delta, int depth) {
  uint32_t count =
      uint32_t(section[dir + 12] | section[dir + 13] << 8) + (section[dir + 14] | section[dir + 15] << 8);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t target = Get32(section, dir + 16 + 8 * i + 4);
    if (target & 0x80000000u && depth < 3)
      MoveDataEntries(section, target & 0x7FFFFFFFu, delta, depth + 1);
    else
      Set32(section, target, Get32(section, target) + delta);
  }
}

}  // namespace

std::vector<uint8_t> WithResourcesLast(const std::vector<uint8_t>& stub) {
  // The data directories at 96 + 8n are where a PE32 optional header keeps them; 2 is resources, 5
  // base relocations.
  size_t pe = Get32(stub, 0x3C), optional = pe + 24;
  size_t table = optional + (stub[pe + 20] | stub[pe + 21] << 8);
  uint32_t count = stub[pe + 6] | stub[pe + 7] << 8;
  uint32_t sectionAlignment = Get32(stub, optional + 32);
  size_t resourceDir = optional + 96 + 2 * 8, relocDir = optional + 96 + 5 * 8;
  size_t rsrc = table + 40 * size_t(count - 2), reloc = table + 40 * size_t(count - 1);
  auto field = [&](size_t header, int n) { return Get32(stub, header + 8 + 4 * size_t(n)); };
  enum { VirtualSize, Rva, RawSize, RawOffset };
  // The stub as it is linked today already has it so.
  if (count >= 1 && Get32(stub, resourceDir) == field(table + 40 * size_t(count - 1), Rva)) return stub;
  // Anything other than resources then relocations, each at the address its directory names and
  // ending at the end of the file, gives an empty vector.
  if (count < 2 || Get32(stub, resourceDir) != field(rsrc, Rva) ||
      Get32(stub, relocDir) != field(reloc, Rva) ||
      field(rsrc, RawOffset) + field(rsrc, RawSize) != field(reloc, RawOffset) ||
      field(reloc, RawOffset) + field(reloc, RawSize) != stub.size())
    return {};

  std::vector<uint8_t> resources(stub.begin() + field(rsrc, RawOffset),
                                 stub.begin() + field(rsrc, RawOffset) + field(rsrc, RawSize));
  std::vector<uint8_t> relocations(stub.begin() + field(reloc, RawOffset), stub.end());
  // These are where the relocations move to: the resource section's current RVA and file offset.
  uint32_t relocRva = field(rsrc, Rva), relocRaw = field(rsrc, RawOffset);
  // Resources go at the next aligned address after the relocations' extent, the larger of virtual
  // and raw size: relocations at 0x5000 with 0x300 bytes and alignment 0x1000 give 0x6000.
  uint32_t rsrcRva =
      AlignUp(relocRva + std::max(field(reloc, VirtualSize), field(reloc, RawSize)), sectionAlignment);
  uint32_t rsrcRaw = relocRaw + uint32_t(relocations.size());
  MoveDataEntries(resources, 0, rsrcRva - field(rsrc, Rva), 1);

  std::vector<uint8_t> out(stub.begin(), stub.begin() + relocRaw);
  out.insert(out.end(), relocations.begin(), relocations.end());
  out.insert(out.end(), resources.begin(), resources.end());
  // Each header is written into the other's slot, so the table keeps address order.
  std::vector<uint8_t> rsrcHeader(stub.begin() + long(rsrc), stub.begin() + long(rsrc) + 40);
  std::vector<uint8_t> relocHeader(stub.begin() + long(reloc), stub.begin() + long(reloc) + 40);
  Set32(relocHeader, 12, relocRva);
  Set32(relocHeader, 20, relocRaw);
  Set32(rsrcHeader, 12, rsrcRva);
  Set32(rsrcHeader, 20, rsrcRaw);
  std::copy(relocHeader.begin(), relocHeader.end(), out.begin() + long(rsrc));
  std::copy(rsrcHeader.begin(), rsrcHeader.end(), out.begin() + long(reloc));
  Set32(out, resourceDir, rsrcRva);
  Set32(out, relocDir, relocRva);
  // The image now ends at the aligned end of the resource section.
  Set32(out, optional + 56, AlignUp(rsrcRva + field(rsrc, VirtualSize), sectionAlignment));  // SizeOfImage
  // Done last so the checksum covers every change above.
  Set32(out, optional + 64, pack::PeChecksum(out, optional + 64));
  return out;
}

}  // namespace fixture
