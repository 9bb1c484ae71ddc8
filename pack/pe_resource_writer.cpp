// Written here rather than taken from a library: Debian offers no small, kept C++ library that
// rewrites a PE resource section, and the job is one tree of three levels and a few header
// fields. The resource tree is read whole, the payload added to it, and the section built anew:
// in place when the resource section is the image's last, else as a new last section.
#include "pack/pe_resource_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "integrity/image_checksum.h"

namespace pack {

namespace {

constexpr uint16_t NeutralLanguage = 0;
constexpr uint32_t SectionHeaderSize = 40;
constexpr uint32_t InitializedDataReadable = 0x40000040;  // CNT_INITIALIZED_DATA | MEM_READ

uint32_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}
void Set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Set16(b, at, v & 0xFFFF);
  Set16(b, at + 2, v >> 16);
}
bool Fits(const std::vector<uint8_t>& b, uint64_t at, uint64_t n) {
  return at <= b.size() && n <= b.size() - at;
}
uint32_t AlignUp(uint32_t v, uint32_t a) {
  return (v + a - 1) / a * a;
}

// A resource name: a number, or a UTF-16 string kept as its code units.
struct Name {
  bool isString = false;
  uint32_t id = 0;
  std::u16string text;
  bool operator<(const Name& o) const {
    // Named entries come first, in order of their text; then numbers, ascending: the loader
    // searches each directory in this order.
    if (isString != o.isString) return isString;
    return isString ? text < o.text : id < o.id;
  }
};

struct Leaf {
  std::vector<uint8_t> data;
  uint32_t codePage = 0;
  // The payload when it is written apart: its size is laid out, its bytes are not held.
  bool apart = false;
  uint32_t apartSize = 0;
  uint32_t Size() const { return apart ? apartSize : uint32_t(data.size()); }
};
using Tree = std::map<Name, std::map<Name, std::map<Name, Leaf>>>;

struct Image {
  size_t pe = 0, optional = 0, table = 0;
  uint32_t sectionCount = 0, fileAlignment = 0, sectionAlignment = 0, headersSize = 0, directories = 0;
};

struct SectionView {
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

SectionView ReadSection(const std::vector<uint8_t>& b, const Image& img, uint32_t i) {
  size_t s = img.table + size_t(i) * SectionHeaderSize;
  return {Get32(b, s + 8), Get32(b, s + 12), Get32(b, s + 16), Get32(b, s + 20), Get32(b, s + 36)};
}

// Bytes past a section's raw data (its zero-filled tail) or past its virtual size (not mapped)
// are not taken: the stub's resources lie in file bytes the loader maps.
std::optional<uint64_t> RvaToOffset(const std::vector<uint8_t>& b, const Image& img, uint32_t rva,
                                    uint32_t n) {
  for (uint32_t i = 0; i < img.sectionCount; ++i) {
    SectionView s = ReadSection(b, img, i);
    uint32_t mapped = s.virtualSize ? std::min(s.virtualSize, s.rawSize) : s.rawSize;
    if (rva < s.virtualAddress || uint64_t(rva) - s.virtualAddress + n > mapped) continue;
    uint64_t at = uint64_t(s.rawOffset) + (rva - s.virtualAddress);
    if (Fits(b, at, n)) return at;
  }
  return std::nullopt;
}

class TreeReader {
 public:
  TreeReader(const std::vector<uint8_t>& b, const Image& img, uint64_t root, uint32_t size)
      : b_(b), img_(img), root_(root), size_(size) {}

  bool Read(Tree* tree) {
    std::vector<std::pair<Name, uint32_t>> types, names, languages;
    if (!Entries(0, true, &types)) return false;
    for (auto& [type, typeDir] : types) {
      if (!Entries(typeDir, true, &names)) return false;
      for (auto& [name, nameDir] : names) {
        if (!Entries(nameDir, false, &languages)) return false;
        for (auto& [language, dataEntry] : languages) {
          if (uint64_t(dataEntry) + 16 > size_) return false;
          uint32_t rva = Get32(b_, root_ + dataEntry), n = Get32(b_, root_ + dataEntry + 4);
          auto at = RvaToOffset(b_, img_, rva, n);
          if (!at) return false;
          // A real section holds each resource's bytes once; leaves that share or overlap
          // their data must not multiply the copies beyond the stub's own size.
          if ((copied_ += n) > b_.size()) return false;
          Leaf& leaf = (*tree)[type][name][language];
          leaf.data.assign(b_.begin() + long(*at), b_.begin() + long(*at + n));
          leaf.codePage = Get32(b_, root_ + dataEntry + 8);
        }
      }
    }
    return true;
  }

 private:
  // The entries of one directory; `subdirectories` tells which kind each must point to
  // (entries of the language level point to data, the others to directories). The walk is
  // three levels deep whatever the offsets say, and a directory reached twice (a loop, or
  // two entries sharing one) is damage: so every entry is read once at most.
  bool Entries(uint32_t dir, bool subdirectories, std::vector<std::pair<Name, uint32_t>>* out) {
    out->clear();
    if (uint64_t(dir) + 16 > size_ || !visited_.insert(dir).second) return false;
    uint64_t count = uint64_t(Get16(b_, root_ + dir + 12)) + Get16(b_, root_ + dir + 14);
    if (uint64_t(dir) + 16 + count * 8 > size_) return false;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t e = root_ + dir + 16 + i * 8;
      uint32_t rawName = Get32(b_, e), target = Get32(b_, e + 4);
      Name name;
      if (rawName & 0x80000000u) {
        uint64_t at = rawName & 0x7FFFFFFFu;
        if (at + 2 > size_) return false;
        uint32_t length = Get16(b_, root_ + at);
        if (at + 2 + uint64_t(length) * 2 > size_) return false;
        name.isString = true;
        for (uint32_t k = 0; k < length; ++k)
          name.text.push_back(char16_t(Get16(b_, root_ + at + 2 + k * 2)));
      } else {
        name.id = rawName;
      }
      if (bool(target & 0x80000000u) != subdirectories) return false;
      out->push_back({name, target & 0x7FFFFFFFu});
    }
    return true;
  }

  const std::vector<uint8_t>& b_;
  const Image& img_;
  uint64_t root_;
  uint32_t size_;
  std::set<uint32_t> visited_;
  uint64_t copied_ = 0;
};

// A resource section whose bytes may leave out one resource's data: `bytes` holds everything
// else, and that data belongs at `apartAt`, `apartSize` bytes long.
struct SectionBytes {
  std::vector<uint8_t> bytes;
  uint32_t apartAt = 0, apartSize = 0;
  uint32_t Size() const { return uint32_t(bytes.size()) + apartSize; }
};

// Lays out the section: all directories, then the name strings, then the data entries, then
// the data, each resource's data on an 8-byte boundary.
SectionBytes BuildSection(const Tree& tree, uint32_t sectionRva) {
  auto directorySize = [](size_t entries) { return uint32_t(16 + 8 * entries); };
  uint32_t dirBytes = directorySize(tree.size()), leaves = 0;
  for (auto& [type, names] : tree) {
    dirBytes += directorySize(names.size());
    for (auto& [name, languages] : names) {
      dirBytes += directorySize(languages.size());
      leaves += uint32_t(languages.size());
    }
  }
  uint32_t stringBytes = 0;
  auto countString = [&](const Name& n) {
    if (n.isString) stringBytes += uint32_t(2 + 2 * n.text.size());
  };
  for (auto& [type, names] : tree) {
    countString(type);
    for (auto& [name, languages] : names) {
      countString(name);
      for (auto& [language, leaf] : languages) countString(language);
    }
  }
  uint32_t stringsAt = dirBytes, entriesAt = AlignUp(stringsAt + stringBytes, 4),
           dataAt = AlignUp(entriesAt + 16 * leaves, 8);

  SectionBytes section;
  std::vector<uint8_t>& out = section.bytes;
  out.resize(dataAt);
  uint32_t nextDir = 0, nextString = stringsAt, nextEntry = entriesAt;
  auto putName = [&](size_t at, const Name& n) {
    if (!n.isString) return Set32(out, at, n.id);
    Set32(out, at, 0x80000000u | nextString);
    Set16(out, nextString, uint32_t(n.text.size()));
    for (size_t k = 0; k < n.text.size(); ++k) Set16(out, nextString + 2 + 2 * k, n.text[k]);
    nextString += uint32_t(2 + 2 * n.text.size());
  };
  auto openDirectory = [&](size_t named, size_t ids) {
    uint32_t at = nextDir;
    Set16(out, at + 12, uint32_t(named));
    Set16(out, at + 14, uint32_t(ids));
    nextDir += directorySize(named + ids);
    return at;
  };
  auto namedCount = [](const auto& map) {
    size_t n = 0;
    for (auto& [name, value] : map) n += name.isString;
    return n;
  };

  uint32_t root = openDirectory(namedCount(tree), tree.size() - namedCount(tree));
  size_t t = 0;
  for (auto& [type, names] : tree) {
    uint32_t typeDir = openDirectory(namedCount(names), names.size() - namedCount(names));
    putName(root + 16 + 8 * t, type);
    Set32(out, root + 16 + 8 * t + 4, 0x80000000u | typeDir);
    size_t n = 0;
    for (auto& [name, languages] : names) {
      uint32_t nameDir = openDirectory(namedCount(languages), languages.size() - namedCount(languages));
      putName(typeDir + 16 + 8 * n, name);
      Set32(out, typeDir + 16 + 8 * n + 4, 0x80000000u | nameDir);
      size_t l = 0;
      for (auto& [language, leaf] : languages) {
        putName(nameDir + 16 + 8 * l, language);
        Set32(out, nameDir + 16 + 8 * l + 4, nextEntry);
        uint32_t at = section.Size();
        Set32(out, nextEntry, sectionRva + at);
        Set32(out, nextEntry + 4, leaf.Size());
        Set32(out, nextEntry + 8, leaf.codePage);
        nextEntry += 16;
        if (leaf.apart) {
          section.apartAt = uint32_t(out.size());
          section.apartSize = leaf.apartSize;
        } else {
          out.insert(out.end(), leaf.data.begin(), leaf.data.end());
        }
        out.resize(AlignUp(section.Size(), 8) - section.apartSize);
        ++l;
      }
      ++n;
    }
    ++t;
  }
  return section;
}

bool ParseHeaders(const std::vector<uint8_t>& b, Image* img, std::string* error) {
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z')
    return *error = "not a Windows program (no MZ header)", false;
  img->pe = Get32(b, 0x3C);
  if (!Fits(b, img->pe, 24) || Get32(b, img->pe) != 0x00004550) return *error = "no PE header", false;
  img->sectionCount = Get16(b, img->pe + 6);
  uint32_t optionalSize = Get16(b, img->pe + 20);
  img->optional = img->pe + 24;
  if (!Fits(b, img->optional, optionalSize) || optionalSize < 96 + 16 * 8 || Get16(b, img->optional) != 0x10B)
    return *error = "not a 32-bit (PE32) image", false;
  img->directories = 96;
  if (Get32(b, img->optional + 92) < 16) return *error = "the image has too few data directories", false;
  img->sectionAlignment = Get32(b, img->optional + 32);
  img->fileAlignment = Get32(b, img->optional + 36);
  img->headersSize = Get32(b, img->optional + 60);
  auto powerOfTwo = [](uint32_t v) { return v && !(v & (v - 1)); };
  if (!powerOfTwo(img->fileAlignment) || !powerOfTwo(img->sectionAlignment) || img->fileAlignment > 0x10000)
    return *error = "damaged alignment fields", false;
  img->table = img->optional + optionalSize;
  if (!img->sectionCount || !Fits(b, img->table, uint64_t(img->sectionCount) * SectionHeaderSize))
    return *error = "damaged section table", false;
  // Every header this writer changes lies before the first section's data, which is where the
  // file is cut to rebuild it.
  if (img->table + uint64_t(img->sectionCount) * SectionHeaderSize > img->headersSize ||
      img->headersSize > b.size())
    return *error = "damaged SizeOfHeaders", false;
  return true;
}

}  // namespace

uint32_t PeChecksum(const std::vector<uint8_t>& image, size_t checksumOffset) {
  // The field itself counts as zero, wherever it lies (a hostile header may put it at an odd
  // offset or past the end).
  std::vector<uint8_t> copy = image;
  for (size_t i = checksumOffset; i < copy.size() && i - checksumOffset < 4; ++i) copy[i] = 0;
  return ImageChecksum(copy.data(), uint32_t(copy.size()));
}

std::optional<std::vector<uint8_t>> ReadResource(const std::vector<uint8_t>& image, uint16_t type,
                                                 uint16_t id) {
  Image img;
  std::string error;
  if (!ParseHeaders(image, &img, &error)) return std::nullopt;
  const size_t resourceDirectory = img.optional + img.directories + 2 * 8;
  uint32_t rva = Get32(image, resourceDirectory), size = Get32(image, resourceDirectory + 4);
  auto root = rva ? RvaToOffset(image, img, rva, size) : std::nullopt;
  Tree tree;
  if (!root || !TreeReader(image, img, *root, size).Read(&tree)) return std::nullopt;
  auto t = tree.find(Name{false, type, {}});
  if (t == tree.end()) return std::nullopt;
  auto n = t->second.find(Name{false, id, {}});
  if (n == t->second.end() || n->second.empty()) return std::nullopt;
  return n->second.begin()->second.data;
}

std::vector<uint8_t> AddPayloadResource(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                                        std::string* error) {
  return RewriteResources(stub, {{PayloadType, PayloadId, payload}}, error);
}

namespace {

// RewriteResources, and with `apart` the same image without that resource's data, which
// belongs at *apartAt.
std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& stub, const std::vector<ResourceChange>& changes,
                             const ApartResource* apart, size_t* apartAt, std::string* error) {
  uint64_t added = apart ? apart->size : 0;
  for (const ResourceChange& c : changes) added += c.data ? c.data->size() : 0;
  Image img;
  if (!ParseHeaders(stub, &img, error)) return {};
  const size_t resourceDirectory = img.optional + img.directories + 2 * 8;
  if (Get32(stub, img.optional + img.directories + 4 * 8 + 4) != 0)
    return *error = "the stub is signed; a signature would not survive the new resource",
           std::vector<uint8_t>{};

  // Where the sections end, in the file and in memory; anything after them would be lost.
  // The headers take the image's first pages: a section cannot start below them, and a
  // resource section at RVA 0 would read as no resources at all.
  uint64_t headersEnd =
      (uint64_t(img.headersSize) + img.sectionAlignment - 1) / img.sectionAlignment * img.sectionAlignment;
  if (headersEnd > 0x80000000u) return *error = "damaged SizeOfHeaders", std::vector<uint8_t>{};
  uint32_t fileEnd = img.headersSize, imageEnd = uint32_t(headersEnd), lastIndex = 0;
  for (uint32_t i = 0; i < img.sectionCount; ++i) {
    SectionView s = ReadSection(stub, img, i);
    if (s.rawSize && uint64_t(s.rawOffset) + s.rawSize > stub.size())
      return *error = "a section lies past the file's end", std::vector<uint8_t>{};
    if (s.rawSize) fileEnd = std::max(fileEnd, s.rawOffset + s.rawSize);
    // Sections follow each other in memory without overlap, as the loader requires: so the
    // last one in the table is the last in memory, and an RVA names one section only.
    uint64_t end = uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize);
    end = (end + img.sectionAlignment - 1) / img.sectionAlignment * img.sectionAlignment;
    if (s.virtualAddress < imageEnd || end > 0x80000000u)
      return *error = "damaged section table", std::vector<uint8_t>{};
    imageEnd = uint32_t(end), lastIndex = i;
  }
  // The checksum and the trailer read sizes as signed 32-bit numbers.
  if (uint64_t(added) + 2 * uint64_t(stub.size()) + 0x10000 > 0x7FFFFFFFu)
    return *error = "the payload is too large for a package", std::vector<uint8_t>{};
  if (fileEnd < stub.size())
    return *error = "the stub has data after its last section", std::vector<uint8_t>{};

  Tree tree;
  uint32_t oldRva = Get32(stub, resourceDirectory), oldSize = Get32(stub, resourceDirectory + 4);
  if (oldRva) {
    auto root = RvaToOffset(stub, img, oldRva, oldSize);
    if (!root || !TreeReader(stub, img, *root, oldSize).Read(&tree))
      return *error = "the stub's resource section is damaged", std::vector<uint8_t>{};
  }
  // A resource already there is replaced whatever its language: one that stayed in another
  // language could be the one the loader picks.
  for (const ResourceChange& c : changes) {
    Name type{false, c.type, {}}, id{false, c.id, {}}, language{false, NeutralLanguage, {}};
    if (c.data) {
      tree[type][id].clear();
      tree[type][id][language].data = *c.data;
    } else if (tree.count(type)) {
      tree[type].erase(id);
      if (tree[type].empty()) tree.erase(type);
    }
  }
  if (apart) {
    Name type{false, apart->type, {}}, id{false, apart->id, {}}, language{false, NeutralLanguage, {}};
    tree[type][id].clear();
    Leaf& leaf = tree[type][id][language];
    leaf.apart = true;
    leaf.apartSize = uint32_t(apart->size);
  }

  // The resource section is rebuilt where it is when it is the last section; otherwise a
  // new last section takes it, and the old one stays as unused bytes.
  std::vector<uint8_t> out = stub;
  uint32_t index = lastIndex;
  SectionView last = ReadSection(stub, img, lastIndex);
  // In place only when that section is also the last in the file: cutting the file at its
  // start must lose nothing else.
  bool inPlace = oldRva && oldRva == last.virtualAddress && last.rawSize &&
                 last.rawOffset >= img.headersSize && uint64_t(last.rawOffset) + last.rawSize == fileEnd;
  uint32_t rva, rawOffset;
  if (inPlace) {
    rva = last.virtualAddress;
    rawOffset = last.rawOffset;
  } else {
    size_t header = img.table + size_t(img.sectionCount) * SectionHeaderSize;
    uint32_t firstRaw = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < img.sectionCount; ++i) {
      SectionView s = ReadSection(stub, img, i);
      if (s.rawSize) firstRaw = std::min(firstRaw, s.rawOffset);
    }
    if (header + SectionHeaderSize > std::min(img.headersSize, firstRaw) ||
        !std::all_of(stub.begin() + long(header), stub.begin() + long(header + SectionHeaderSize),
                     [](uint8_t b) { return b == 0; }))
      return *error = "no room in the stub's headers for one more section", std::vector<uint8_t>{};
    index = img.sectionCount;
    Set16(out, img.pe + 6, img.sectionCount + 1);
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + 8, out.begin() + long(header));
    Set32(out, header + 36, InitializedDataReadable);
    Set32(out, header + 24, 0);
    Set32(out, header + 28, 0);
    Set32(out, header + 32, 0);
    rva = imageEnd;
    rawOffset = AlignUp(fileEnd, img.fileAlignment);
  }
  SectionBytes section = BuildSection(tree, rva);
  uint64_t imageSize = (uint64_t(rva) + section.Size() + img.sectionAlignment - 1) / img.sectionAlignment *
                       img.sectionAlignment;
  if (imageSize > 0xFFFFFFFFu)
    return *error = "the payload is too large for a package", std::vector<uint8_t>{};
  uint32_t virtualSize = section.Size();
  uint32_t rawSize = AlignUp(virtualSize, img.fileAlignment);
  section.bytes.resize(rawSize - section.apartSize);
  out.resize(rawOffset);
  out.insert(out.end(), section.bytes.begin(), section.bytes.end());
  if (apartAt) *apartAt = size_t(rawOffset) + section.apartAt;

  size_t header = img.table + size_t(index) * SectionHeaderSize;
  uint32_t oldRaw = inPlace ? last.rawSize : 0;
  Set32(out, header + 8, virtualSize);
  Set32(out, header + 12, rva);
  Set32(out, header + 16, rawSize);
  Set32(out, header + 20, rawOffset);
  Set32(out, img.optional + 8, Get32(stub, img.optional + 8) - oldRaw + rawSize);  // SizeOfInitializedData
  Set32(out, img.optional + 56, uint32_t(imageSize));                              // SizeOfImage
  Set32(out, resourceDirectory, rva);
  Set32(out, resourceDirectory + 4, virtualSize);
  // Without the resource's data the sum would be wrong: whoever adds the data sums the image.
  Set32(out, img.optional + 64, apart ? 0 : PeChecksum(out, img.optional + 64));
  return out;
}

}  // namespace

std::vector<uint8_t> RewriteResources(const std::vector<uint8_t>& stub,
                                      const std::vector<ResourceChange>& changes, std::string* error) {
  return Rewrite(stub, changes, nullptr, nullptr, error);
}

std::vector<uint8_t> RewriteResourcesApart(const std::vector<uint8_t>& stub,
                                           const std::vector<ResourceChange>& changes,
                                           const ApartResource& apart, size_t* apartAt, std::string* error) {
  return Rewrite(stub, changes, &apart, apartAt, error);
}

}  // namespace pack
