// The loader's walk to one resource: type, then name, then the first language, every offset
// checked against the image, which may be hostile.
#include "win32/pe_resources.h"

namespace standin {

namespace {

uint32_t Read16(const std::vector<uint8_t>& b, uint64_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t Read32(const std::vector<uint8_t>& b, uint64_t at) {
  return Read16(b, at) | Read16(b, at + 2) << 16;
}
bool Fits(const std::vector<uint8_t>& b, uint64_t at, uint64_t n) {
  return at <= b.size() && n <= b.size() - at;
}

struct Section {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// The file offset of `n` bytes at `rva`, when they all lie in one section's raw data and
// inside its virtual size (the loader maps no more than that). Bytes in a section's
// zero-filled tail, past its raw data, are refused: no file byte holds them, and a resource
// there would be a damaged or crafted image, not one that windres and ld make.
bool RvaToOffset(const std::vector<uint8_t>& image, const std::vector<Section>& sections, uint32_t rva,
                 uint32_t n, uint64_t* offset) {
  for (const Section& s : sections) {
    if (rva < s.virtualAddress) continue;
    uint64_t into = uint64_t(rva) - s.virtualAddress;
    uint32_t mapped = s.virtualSize && s.virtualSize < s.rawSize ? s.virtualSize : s.rawSize;
    if (into + n > mapped) continue;
    *offset = uint64_t(s.rawOffset) + into;
    return Fits(image, *offset, n);
  }
  return false;
}

// The entry of the directory at `dir` (offset inside the resource section of `size` bytes)
// with the numeric `id`, or the first entry when `id` is negative. Gives its OffsetToData.
PeLookup FindEntry(const std::vector<uint8_t>& image, uint64_t root, uint32_t size, uint32_t dir, long id,
                   uint32_t* target) {
  if (uint64_t(dir) + 16 > size) return PeLookup::Damaged;
  uint32_t named = Read16(image, root + dir + 12), ids = Read16(image, root + dir + 14);
  uint64_t count = uint64_t(named) + ids;
  if (uint64_t(dir) + 16 + count * 8 > size) return PeLookup::Damaged;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t entry = root + dir + 16 + i * 8;
    uint32_t name = Read32(image, entry);
    if (id < 0 || (!(name & 0x80000000u) && name == uint32_t(id))) {
      *target = Read32(image, entry + 4);
      return PeLookup::Found;
    }
  }
  return PeLookup::Absent;
}

}  // namespace

bool LooksLikePe(const std::vector<uint8_t>& image) {
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return false;
  uint32_t at = Read32(image, 0x3C);
  return Fits(image, at, 4) && image[at] == 'P' && image[at + 1] == 'E' && image[at + 2] == 0 &&
         image[at + 3] == 0;
}

bool FindPeResource(const std::vector<uint8_t>& image, uint16_t type, uint16_t id, PeResourceSpan* found) {
  return LookUpPeResource(image, type, id, found) == PeLookup::Found;
}

PeLookup LookUpPeResource(const std::vector<uint8_t>& image, uint16_t type, uint16_t id,
                          PeResourceSpan* found) {
  constexpr PeLookup Damaged = PeLookup::Damaged, Absent = PeLookup::Absent, Found = PeLookup::Found;
  if (!LooksLikePe(image)) return Damaged;
  uint64_t pe = Read32(image, 0x3C);
  if (!Fits(image, pe, 24)) return Damaged;
  uint32_t sectionCount = Read16(image, pe + 6), optionalSize = Read16(image, pe + 20);
  uint64_t optional = pe + 24;
  if (!Fits(image, optional, optionalSize) || optionalSize < 2) return Damaged;
  uint32_t magic = Read16(image, optional);
  uint32_t directories = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  if (!directories || optionalSize < directories) return Damaged;
  // Fewer than three data directories: the image has no resource directory at all.
  if (optionalSize < directories + 3 * 8 || Read32(image, optional + directories - 4) < 3) return Absent;
  uint32_t resourceRva = Read32(image, optional + directories + 16);
  uint32_t resourceSize = Read32(image, optional + directories + 20);
  if (!resourceRva || !resourceSize) return Absent;

  uint64_t table = optional + optionalSize;
  if (!Fits(image, table, uint64_t(sectionCount) * 40)) return Damaged;
  std::vector<Section> sections;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    uint64_t s = table + uint64_t(i) * 40;
    sections.push_back(
        {Read32(image, s + 12), Read32(image, s + 8), Read32(image, s + 16), Read32(image, s + 20)});
  }
  uint64_t root;
  if (!RvaToOffset(image, sections, resourceRva, resourceSize, &root)) return Damaged;

  // Three levels and no more: a directory that points back at itself cannot loop the walk.
  uint32_t next;
  if (PeLookup step = FindEntry(image, root, resourceSize, 0, type, &next); step != Found) return step;
  if (!(next & 0x80000000u)) return Damaged;
  if (PeLookup step = FindEntry(image, root, resourceSize, next & 0x7FFFFFFFu, id, &next); step != Found)
    return step;
  if (!(next & 0x80000000u)) return Damaged;
  if (PeLookup step = FindEntry(image, root, resourceSize, next & 0x7FFFFFFFu, -1, &next); step != Found)
    return step;  // a name without languages holds no resource
  if (next & 0x80000000u) return Damaged;
  if (uint64_t(next) + 16 > resourceSize) return Damaged;
  uint32_t dataRva = Read32(image, root + next), dataSize = Read32(image, root + next + 4);
  uint64_t offset;
  if (!RvaToOffset(image, sections, dataRva, dataSize, &offset) || offset > 0xFFFFFFFFu) return Damaged;
  *found = {uint32_t(offset), dataSize};
  return Found;
}

}  // namespace standin
