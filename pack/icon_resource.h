// A product's .ico file as the package's icon: group icon 1 and its images, replacing the
// stub's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/pe_resource_writer.h"

namespace pack {

struct IconFile {
  struct Image {
    std::vector<uint8_t>
        entry;  // the file's first 12 bytes of the entry: size, colours, planes, depth, length
    std::vector<uint8_t> data;  // a BMP without its file header, or a PNG
  };
  std::vector<Image> images;
};

// The most images an icon file may hold. Each image becomes an icon resource of its own, one
// entry of the resource directory of icons: pefile, a PE reader that many analysis tools
// use, refuses a directory of more than 4,096 entries (and a file of more than 32,768), so the 65,535 the
// format allows make a package whose resources it cannot read. No real icon comes near: it holds a few dozen
// sizes and depths.
constexpr size_t IconImagesMax = 4096;

// Reads a .ico file; nullopt with the reason in *error when it is not one, or holds more than
// IconImagesMax images.
std::optional<IconFile> ParseIconFile(const std::vector<uint8_t>& bytes, std::string* error);

// The changes that put `icon` into `stub` as group icon 1: the images group 1 names now are
// removed, the new ones take the lowest ids no other icon uses, and the group lists them.
std::vector<ResourceChange> IconChanges(const std::vector<uint8_t>& stub, const IconFile& icon);

}  // namespace pack
