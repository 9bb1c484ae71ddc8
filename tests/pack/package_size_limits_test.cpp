// Which packages sfx pack writes without a word, warns about or refuses: judged on sizes
// alone, so that gigabytes need not be written, and against figures of the test's own, so
// that the cases hold whatever the next measurement finds.
#include "pack/package_size_limits.h"

#include <gtest/gtest.h>

namespace {

using pack::PackageSizeVerdict;

// Two figures: past the first a package is only warned about as too large for 32-bit Windows; past
// the second it is refused. Both bounds are inclusive, so 1,000,000,000 fits and 1,900,000,000
// still only gets a warning.
constexpr pack::PackageSizeLimits Apart{1'000'000'000, 1'900'000'000};
// As measured under Wine on an emulated i386: the same figure for both.
constexpr pack::PackageSizeLimits Equal{1'000'000'000, 1'000'000'000};

struct SizeCase {
  const char* what;
  pack::PackageSizeLimits limits;
  uint64_t bytes;
  PackageSizeVerdict verdict;
};

// The 4 GiB + 100 row shows the whole 64-bit size is judged. 4,294,967,396 is refused even though
// its low 32 bits read 100. With Equal limits there is no warning band between the figures.
const SizeCase SizeCases[] = {
    {"empty", Apart, 0, PackageSizeVerdict::Fits},
    {"a small package", Apart, 300'000, PackageSizeVerdict::Fits},
    {"exactly the 32-bit figure", Apart, 1'000'000'000, PackageSizeVerdict::Fits},
    {"a byte past the 32-bit figure", Apart, 1'000'000'001, PackageSizeVerdict::Beyond32BitWindows},
    {"exactly the figure of any Windows", Apart, 1'900'000'000, PackageSizeVerdict::Beyond32BitWindows},
    {"a byte past it", Apart, 1'900'000'001, PackageSizeVerdict::TooLarge},
    {"2 GiB, which the format cannot hold either", Apart, uint64_t(1) << 31, PackageSizeVerdict::TooLarge},
    {"4 GiB + 100, whose low word reads 100", Apart, (uint64_t(1) << 32) + 100, PackageSizeVerdict::TooLarge},
    {"equal figures: exactly them", Equal, 1'000'000'000, PackageSizeVerdict::Fits},
    {"equal figures: a byte past them is refused, not warned about", Equal, 1'000'000'001,
     PackageSizeVerdict::TooLarge},
};

class Judged : public testing::TestWithParam<SizeCase> {};

// Each SizeCase runs as its own test through the instantiation below.
TEST_P(Judged, ByItsSize) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(pack::JudgePackageSize(c.bytes, c.limits), c.verdict) << c.what;
  std::string problem = pack::PackageSizeProblem(c.bytes, c.limits);
  // A problem text exists exactly when the verdict is not Fits. Any such text must hold the plain
  // byte count, e.g. "1000000001 bytes", as std::to_string writes it without grouping.
  EXPECT_EQ(problem.empty(), c.verdict == PackageSizeVerdict::Fits) << c.what << ": " << problem;
  if (!problem.empty()) {
    EXPECT_NE(problem.find(std::to_string(c.bytes) + " bytes"), std::string::npos) << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Judged, testing::ValuesIn(SizeCases));

// A warning names the 32-bit figure. A refusal names only the upper figure and never the lower
// one, which the last check confirms.
TEST(PackageSizeProblem, NamesTheFigureItPasses) {
  std::string warning = pack::PackageSizeProblem(1'500'000'000, Apart);
  std::string refusal = pack::PackageSizeProblem(2'000'000'000, Apart);
  EXPECT_NE(warning.find("32-bit Windows"), std::string::npos) << warning;
  EXPECT_NE(warning.find("1,000,000,000 bytes (1,000 MB)"), std::string::npos) << warning;
  EXPECT_NE(refusal.find("larger than 1,900,000,000 bytes (1,900 MB)"), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("1,000,000,000"), std::string::npos) << refusal;
}

struct FigureCase {
  uint64_t bytes;
  const char* text;
};

// Digits are grouped in threes with commas, and megabytes are whole millions of bytes rounded
// down: 999,999 gives 0 MB and 2,147,483,647 gives 2,147 MB.
TEST(SizeFigure, GroupsTheDigitsAndGivesWholeMegabytes) {
  const FigureCase cases[] = {
      {0, "0 bytes (0 MB)"},
      {999, "999 bytes (0 MB)"},
      {1'000, "1,000 bytes (0 MB)"},
      {999'999, "999,999 bytes (0 MB)"},
      {1'000'000, "1,000,000 bytes (1 MB)"},
      {1'000'000'000, "1,000,000,000 bytes (1,000 MB)"},
      {1'900'000'000, "1,900,000,000 bytes (1,900 MB)"},
      {2'147'483'647, "2,147,483,647 bytes (2,147 MB)"},
  };
  for (const FigureCase& c : cases) EXPECT_EQ(pack::SizeFigure(c.bytes), c.text);
}

}  // namespace
