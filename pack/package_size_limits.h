// How large a package the installer can install. Windows maps the whole package into the
// installer's address space when it starts it, so the limit is address space, not disk: a
// 32-bit Windows leaves the installer less of it than a 64-bit one, where it runs under
// WoW64 with 4 GiB. The figures are the largest packages measured to install under Wine (one
// stored file and SETUP.EXE, in steps of 100 MB; `make e2e-big` installs them again).
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// The largest package that installs on 32-bit Windows: above it, sfx pack warns.
constexpr uint64_t LargestPackageOn32BitWindows = 1'000'000'000;
// The largest package that installs at all (64-bit Windows): above it, sfx pack refuses.
constexpr uint64_t LargestPackage = 2'140'000'000;

enum class PackageSizeVerdict { Fits, Beyond32BitWindows, TooLarge };

PackageSizeVerdict JudgePackageSize(uint64_t bytes);

// What sfx pack says of a package of `bytes` with that verdict, naming the figure it passes:
// the reason of a refusal, the text of a warning, or "" when it fits.
std::string PackageSizeProblem(uint64_t bytes);

}  // namespace pack
