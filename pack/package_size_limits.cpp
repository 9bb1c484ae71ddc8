/*
 * Judges a package's size against two limits and words the result: JudgePackageSize picks a
 * verdict, PackageSizeProblem turns it into a refusal, a warning or "", and SizeFigure states each
 * limit it names with grouped digits and whole megabytes.
 */
#include "pack/package_size_limits.h"

namespace pack {

namespace {

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits after it number a multiple of three: "1234567"
    // gets commas before indexes 1 and 4, giving "1,234,567".
    if (i && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

std::string SizeFigure(uint64_t bytes) {
  // Megabytes are cut, not rounded: 1,999,999 bytes reads "1 MB".
  return Grouped(bytes) + " bytes (" + Grouped(bytes / 1'000'000) + " MB)";
}

PackageSizeVerdict JudgePackageSize(uint64_t bytes, const PackageSizeLimits& limits) {
  // The overall limit is tested first, so a package past both limits is refused rather than only
  // warned about.
  if (bytes > limits.anyWindows) return PackageSizeVerdict::TooLarge;
  if (bytes > limits.on32BitWindows) return PackageSizeVerdict::Beyond32BitWindows;
  return PackageSizeVerdict::Fits;
}

std::string PackageSizeProblem(uint64_t bytes, const PackageSizeLimits& limits) {
  std::string size = "the package comes to " + std::to_string(bytes) + " bytes";
  switch (JudgePackageSize(bytes, limits)) {
    case PackageSizeVerdict::TooLarge:
      return size + "; the installer cannot start from a package larger than " +
             SizeFigure(limits.anyWindows) + ", not even on 64-bit Windows";
    case PackageSizeVerdict::Beyond32BitWindows:
      return size + "; it will not install on 32-bit Windows, where the installer takes at most " +
             SizeFigure(limits.on32BitWindows) + " (64-bit Windows takes up to " +
             SizeFigure(limits.anyWindows) + ")";
    case PackageSizeVerdict::Fits: break;
  }
  return "";
}

}  // namespace pack
