// Puts the archive into a copy of the stub as resource type 4444, id 1, and the product's
// version resource and icon when asked, keeping every other resource the stub has, and fixes
// the headers the new resource section touches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pack {

// The archive's place among the stub's resources, and that of the installer's texts
// (pack/installer_texts.h) beside it.
constexpr uint16_t PayloadType = 4444, PayloadId = 1, TextsId = 2;

// Returns the new image, or an empty vector with the reason in *error when the stub is not a
// PE32 image this writer can extend (damaged headers, a signature or other data after the
// last section, no room for one more section header).
//
// Data after the last section is refused rather than dropped or carried along: in a stub it
// is a package's old trailer, a signature or a symbol table, and each would be wrong after
// the rewrite. When .rsrc is the last section, in memory and in the file, it is dropped and
// rebuilt in its place, so that a package costs little beyond the stub and the archive. When
// it is not (ld puts .reloc after it unless told otherwise), the new resources go into a new
// last section and the old .rsrc stays as unused bytes: moving the sections after it would
// move RVAs that code and relocations refer to.
// The output depends on the inputs only.
std::vector<uint8_t> AddPayloadResource(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                                        std::string* error);

// One change to a stub's resources: type/id in every language replaced by `data` in the
// neutral language, or removed when `data` is empty (nullopt).
struct ResourceChange {
  uint16_t type, id;
  std::optional<std::vector<uint8_t>> data;
};

// AddPayloadResource with any changes, applied in order; the same refusals.
std::vector<uint8_t> RewriteResources(const std::vector<uint8_t>& stub,
                                      const std::vector<ResourceChange>& changes, std::string* error);

// A resource whose data is written apart, after the image is laid out: a payload too large
// to hold. Only its size is needed here.
struct ApartResource {
  uint16_t type, id;
  uint64_t size;
};

// RewriteResources with one more resource, `apart`, whose data the returned image leaves
// out: its bytes belong at *apartAt, everything before that offset in the result comes
// before them and everything from it after them. Where the data lies does not depend on its
// size. The image checksum field is left zero, since only the whole image can be summed.
std::vector<uint8_t> RewriteResourcesApart(const std::vector<uint8_t>& stub,
                                           const std::vector<ResourceChange>& changes,
                                           const ApartResource& apart, size_t* apartAt, std::string* error);

// The data of resource type/id (its first language) in a PE32 image, or nullopt when there
// is none or the image's resources cannot be read.
std::optional<std::vector<uint8_t>> ReadResource(const std::vector<uint8_t>& image, uint16_t type,
                                                 uint16_t id);

// The standard PE image checksum of `image`, whose checksum field is at `checksumOffset`.
uint32_t PeChecksum(const std::vector<uint8_t>& image, size_t checksumOffset);

}  // namespace pack
