// How large a package the installer can install. Windows maps the whole package into the
// installer's address space, in one stretch, when it starts it: the limit is the longest free
// stretch there, not the disk. The figures are the largest packages measured to install under
// Wine (one stored file and SETUP.EXE, in steps of 100 MB; `make e2e-big` installs them
// again): 1,100 MB no longer starts, in the 32-bit prefix or under WoW64 (docs/testing.md).
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// The largest package that installs on 32-bit Windows: above it, sfx pack warns.
constexpr uint64_t LargestPackageOn32BitWindows = 1'000'000'000;
// The largest package that installs at all (64-bit Windows, under WoW64): above it, sfx pack
// refuses.
constexpr uint64_t LargestPackage = 1'000'000'000;

struct PackageSizeLimits {
  uint64_t on32BitWindows = LargestPackageOn32BitWindows;
  uint64_t anyWindows = LargestPackage;
};

// A package's sizes and offsets are signed 32-bit numbers, and a figure of 32-bit Windows
// above the other would make the warning never apply.
static_assert(LargestPackageOn32BitWindows <= LargestPackage && LargestPackage < (uint64_t(1) << 31));

enum class PackageSizeVerdict { Fits, Beyond32BitWindows, TooLarge };

PackageSizeVerdict JudgePackageSize(uint64_t bytes, const PackageSizeLimits& limits = {});

// A figure as the documentation states it: 1900000000 as "1,900,000,000 bytes (1,900 MB)",
// whole megabytes of 10^6 bytes.
std::string SizeFigure(uint64_t bytes);

// What sfx pack says of a package of `bytes`, naming the figure it passes: the reason of a
// refusal, the text of a warning, or "" when it fits.
std::string PackageSizeProblem(uint64_t bytes, const PackageSizeLimits& limits = {});

}  // namespace pack
