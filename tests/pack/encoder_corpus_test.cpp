// The reference corpus (Windows libraries and licence texts) through every method and back
// through the stub's decoder; the methods must also keep their order of tightness.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pack/encoder/encode.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"
#include "tests/support/stub_decode.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer only every eighth file of the sorted list is coded. All three methods
// still see the same files, so their totals stay comparable.
constexpr size_t kEveryNthFile = 8;  // sanitized code runs some ten times slower
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kEveryNthFile = 8;
#else
// Unsanitized builds take every file.
constexpr size_t kEveryNthFile = 1;
#endif
#else
constexpr size_t kEveryNthFile = 1;
#endif

TEST(EncoderCorpus, EveryFileComesBackThroughEveryMethod) {
  const char* dlls = "/usr/lib/i386-linux-gnu/wine/i386-windows";
  if (!fs::is_directory(dlls))
    GTEST_SKIP() << dlls << " is missing: install wine32 to build the reference corpus";
  fs::path maker = fs::path(SFX_SOURCE_DIR) / ".." / "shared" / "corpus" / "make-corpus";
  if (!fs::exists(maker)) GTEST_SKIP() << maker << " is missing";
  harness::ScratchDir scratch;
  // The scratch path is single-quoted for the shell, and the maker's output is discarded; only its
  // exit status is checked.
  std::string command = maker.string() + " '" + scratch.path() + "/corpus' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(scratch.path() + "/corpus")) files.push_back(e.path());
  // Sorting fixes the order that directory_iterator leaves unspecified, so the stride picks the
  // same files on each run.
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 111u);

  // Indexed by method number 1 to 3; slot 0 stays unused.
  size_t total[4] = {};
  for (size_t f = 0; f < files.size(); f += kEveryNthFile) {
    std::vector<uint8_t> in = harness::ReadFileBytes(files[f].string());
    for (int method = 1; method <= 3; ++method) {
      std::vector<uint8_t> packed = EncodeEntry(in.data(), in.size(), method);
      total[method] += packed.size();
      stubdecode::Result r;
      // A value from RunUntilExit means the decoder ended the run instead of returning a result.
      auto exit = harness::RunUntilExit([&] { r = stubdecode::Decode(packed, uint32_t(in.size())); });
      ASSERT_FALSE(exit.has_value()) << files[f] << " method " << method;
      ASSERT_TRUE(r.bytes == in) << files[f] << " method " << method;
      EXPECT_EQ(r.compressedLeft, 0);
      EXPECT_EQ(r.streamPosition, packed.size());
    }
  }
  // Summed over all coded files, method 1 must come out smallest and method 3 largest.
  EXPECT_LT(total[1], total[2]);
  EXPECT_LT(total[2], total[3]);
}

}  // namespace
