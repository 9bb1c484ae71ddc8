// A .ico file is a directory of images (6-byte header, 16-byte entries pointing into the
// file); in a program the same directory becomes a group resource whose 14-byte entries name
// icon resources by id instead of file offsets.
#include "pack/icon_resource.h"

#include <set>

namespace pack {

namespace {

constexpr uint16_t IconType = 3, GroupIconType = 14, GroupId = 1;

uint32_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}
void Append16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

bool IsPng(const std::vector<uint8_t>& b, size_t at, size_t n) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return n >= 8 && std::equal(signature, signature + 8, b.begin() + long(at));
}

// A device-independent bitmap as icons hold it: a BITMAPINFOHEADER (or a later, longer one)
// that fits, one plane, a depth Windows draws.
bool IsIconBitmap(const std::vector<uint8_t>& b, size_t at, size_t n) {
  if (n < 40) return false;
  uint32_t header = Get32(b, at), planes = Get16(b, at + 12), depth = Get16(b, at + 14);
  return (header == 40 || header == 108 || header == 124) && header <= n && planes == 1 &&
         (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32);
}

}  // namespace

std::optional<IconFile> ParseIconFile(const std::vector<uint8_t>& bytes, std::string* error) {
  if (bytes.size() < 6 || Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1)
    return *error = "not an icon file (.ico): no icon header", std::nullopt;
  size_t count = Get16(bytes, 4);
  if (count == 0) return *error = "the icon file holds no image", std::nullopt;
  if (count > IconImagesMax)
    return *error = "the icon file holds " + std::to_string(count) + " images, more than the " +
                    std::to_string(IconImagesMax) + " a package takes (common PE readers refuse a resource " +
                    "directory of so many)",
           std::nullopt;
  if (6 + 16 * count > bytes.size())
    return *error = "the icon file is cut short in its directory", std::nullopt;
  IconFile icon;
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t e = 6 + 16 * i;
    uint64_t length = Get32(bytes, e + 8), offset = Get32(bytes, e + 12);
    std::string which = "image " + std::to_string(i + 1) + " of the icon file ";
    if (length == 0 || offset > bytes.size() || length > bytes.size() - offset)
      return *error = which + "lies outside the file", std::nullopt;
    // Real icon files hold each image once; shared data would multiply in the package.
    if ((total += length) > bytes.size()) return *error = which + "overlaps another", std::nullopt;
    if (!IsPng(bytes, offset, length) && !IsIconBitmap(bytes, offset, length))
      return *error = which + "is neither a bitmap nor a PNG", std::nullopt;
    IconFile::Image image;
    image.entry.assign(bytes.begin() + long(e), bytes.begin() + long(e + 12));
    image.data.assign(bytes.begin() + long(offset), bytes.begin() + long(offset + length));
    icon.images.push_back(std::move(image));
  }
  return icon;
}

std::vector<ResourceChange> IconChanges(const std::vector<uint8_t>& stub, const IconFile& icon) {
  std::vector<ResourceChange> changes;
  std::set<uint16_t> freed;
  if (auto group = ReadResource(stub, GroupIconType, GroupId)) {
    size_t count = group->size() >= 6 ? Get16(*group, 4) : 0;
    for (size_t i = 0; i < count && 6 + 14 * i + 14 <= group->size(); ++i) {
      uint16_t id = uint16_t(Get16(*group, 6 + 14 * i + 12));
      if (freed.insert(id).second) changes.push_back({IconType, id, std::nullopt});
    }
  }
  std::vector<uint8_t> group = {0, 0, 1, 0};
  Append16(group, uint32_t(icon.images.size()));
  uint16_t id = 0;
  for (const IconFile::Image& image : icon.images) {
    // An id that another group still names stays that group's.
    do ++id;
    while (!freed.count(id) && ReadResource(stub, IconType, id));
    changes.push_back({IconType, id, image.data});
    group.insert(group.end(), image.entry.begin(), image.entry.end());
    Append16(group, id);
  }
  changes.push_back({GroupIconType, GroupId, group});
  return changes;
}

}  // namespace pack
