#include "pack/package_size_limits.h"

namespace pack {

namespace {

// 1900000000 as "1,900,000,000 bytes (1,900 MB)": the figure as the documentation states it.
std::string Figure(uint64_t bytes) {
  std::string digits = std::to_string(bytes), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  std::string megabytes = std::to_string(bytes / 1'000'000);
  if (megabytes.size() > 3) megabytes.insert(megabytes.size() - 3, ",");
  return grouped + " bytes (" + megabytes + " MB)";
}

}  // namespace

PackageSizeVerdict JudgePackageSize(uint64_t bytes) {
  if (bytes > LargestPackage) return PackageSizeVerdict::TooLarge;
  if (bytes > LargestPackageOn32BitWindows) return PackageSizeVerdict::Beyond32BitWindows;
  return PackageSizeVerdict::Fits;
}

std::string PackageSizeProblem(uint64_t bytes) {
  std::string size = "the package comes to " + std::to_string(bytes) + " bytes";
  switch (JudgePackageSize(bytes)) {
    case PackageSizeVerdict::TooLarge:
      return size + "; the installer cannot start from a package larger than " + Figure(LargestPackage) +
             ", not even on 64-bit Windows";
    case PackageSizeVerdict::Beyond32BitWindows:
      return size + "; it will not install on 32-bit Windows, where the installer takes at most " +
             Figure(LargestPackageOn32BitWindows) + " (64-bit Windows takes up to " + Figure(LargestPackage) +
             ")";
    case PackageSizeVerdict::Fits:
      break;
  }
  return "";
}

}  // namespace pack
