// The installer stub as a linker that places .rsrc after .reloc makes it: the resource section
// last in memory and in the file, so that a package can rebuild it in place.
#pragma once

#include <cstdint>
#include <vector>

namespace fixture {

// `stub` with its resource section moved behind the one section after it (.reloc), which
// takes the resource section's old place. Both sections' contents stay valid: relocations
// are addresses in other sections, and the resource tree's data addresses are moved with
// it. A stub whose resource section is already last comes back as it is; empty when the
// image is laid out neither way.
std::vector<uint8_t> WithResourcesLast(const std::vector<uint8_t>& stub);

}  // namespace fixture
