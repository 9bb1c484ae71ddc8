// Locating a resource in the resource section of a PE image held in memory, with every
// offset checked against the buffer: the image may be hostile.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

struct PeResourceSpan {
  uint32_t offset;  // file offset of the resource's first byte
  uint32_t size;
};

// True when `image` starts with an MZ header that leads to a "PE\0\0" signature.
bool LooksLikePe(const std::vector<uint8_t>& image);

// Finds the resource with numeric type and id (first language), as the loader would.
// Returns false when the image has no such resource or its directory is damaged.
bool FindPeResource(const std::vector<uint8_t>& image, uint16_t type, uint16_t id, PeResourceSpan* found);

// FindPeResource, telling an image without the resource from one whose headers, directory or
// data entry on the way to it do not fit the file.
enum class PeLookup { Found, Absent, Damaged };
PeLookup LookUpPeResource(const std::vector<uint8_t>& image, uint16_t type, uint16_t id,
                          PeResourceSpan* found);

}  // namespace standin
