#include "integrity/package_check.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "common/state.h"
#include "integrity/trailer_sum.h"
#include "tests/support/generated_bytes.h"
#include "tests/support/harness.h"
#include "win32/host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that look like a program: a DOS/PE header, code-like noise and some text, so that
// every byte value (the negative ones included) occurs.
Bytes ImageLike(size_t n) {
  Bytes b(n);
  uint32_t x = 0x2545F491u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = uint8_t(i % 512 < 64 ? "Brantor Self-Extractor test image "[i % 34] : x >> 24);
  }
  b[0] = 'M';
  b[1] = 'Z';
  if (n > 0x44) {
    b[0x3C] = 0x40;
    b[0x3D] = b[0x3E] = b[0x3F] = 0;
    b[0x40] = 'P';
    b[0x41] = 'E';
    b[0x42] = b[0x43] = 0;
  }
  return b;
}

// Covered bytes followed by the trailer words, little-endian.
Bytes WithTrailer(const Bytes& covered, uint32_t first, uint32_t second) {
  Bytes file = covered;
  for (uint32_t w : {first, second})
    for (int s = 0; s < 32; s += 8) file.push_back(uint8_t(w >> s));
  return file;
}

Bytes Package(const Bytes& covered) {
  uint32_t words[2];
  ComputeTrailerWords(covered.data(), uint32_t(covered.size()), words);
  return WithTrailer(covered, words[0], words[1]);
}

void OpenAsPackageFile(const std::string& path) {
  PackageFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(PackageFile, INVALID_HANDLE_VALUE) << path;
}

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) ++n;
  if (d) closedir(d);
  return n;
}

class PackageCheck : public ::testing::Test {
 protected:
  void SetUp() override { harness::Install(); }

  // Writes the file, opens it as the package file and starts the check.
  int32_t Start(const Bytes& file, int32_t n = 50) {
    dir_.Write("PACKAGE.EXE", file);
    OpenAsPackageFile(dir_.path() + "/PACKAGE.EXE");
    return StartPackageCheck(n);
  }

  // The whole check as the dialog runs it, with the given slice size (0: the returned one).
  bool Run(const Bytes& file, int32_t slice = 0) {
    int32_t returned = Start(file);
    EXPECT_GT(returned, 0);
    if (slice == 0) slice = returned;
    while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
    return FinishPackageCheck();
  }

  harness::ScratchDir dir_;
};

// ---- The arithmetic of one byte ----

struct WorkedValue {
  uint32_t offset, k;
  uint8_t byte;
  uint32_t first, second;
};

const WorkedValue WorkedValues[] = {
    {0, 0x00000003, 0x01, 0xDCAE06EF, 0x0AF6D5EB},    {0, 0x00000003, 0xFF, 0x29F07F91, 0xF5092A1B},
    {1, 0x00000EFD, 0x61, 0x194ECBA7, 0x29ADEDA5},    {2, 0x00001C11, 0x80, 0x354E9480, 0x8B994C00},
    {1000, 0x9AD0C01B, 0x7F, 0xEC619801, 0x6A8B8333}, {1000, 0x9AD0C01B, 0x80, 0x8EF72B80, 0xB49BCC00},
};

TEST(TrailerSum, WorkedValuesOfOneByte) {
  for (const WorkedValue& v : WorkedValues) {
    SCOPED_TRACE(::testing::Message() << "offset " << v.offset << " byte " << int(v.byte));
    EXPECT_EQ(OffsetPolynomial(v.offset), v.k);
    uint32_t sums[2] = {0, 0};
    AddByteToSums(sums, v.offset, v.byte);
    EXPECT_EQ(sums[0], v.first);
    EXPECT_EQ(sums[1], v.second);
  }
}

// The same amounts, seen through the stub's own check of a file: one non-zero byte among zeros.
TEST_F(PackageCheck, WorkedValuesThroughTheCheck) {
  for (const WorkedValue& v : WorkedValues) {
    SCOPED_TRACE(::testing::Message() << "offset " << v.offset << " byte " << int(v.byte));
    Bytes covered(1100, 0);
    covered[v.offset] = v.byte;
    Run(Package(covered));
    EXPECT_EQ(PackageChecksum[0], 1100u + v.first);
    EXPECT_EQ(PackageChecksum[1], InitialSecondSum + v.second);
  }
}

// Exact integer arithmetic, reduced modulo 2^32 only at the end: an independent statement of
// the polynomial, valid while the exact values fit in 128 bits (offsets up to a few thousand).
void ExactAmounts(uint32_t offset, int a, uint32_t out[2]) {
  __int128 i = offset, A = a;
  __int128 k = 33 * i * i * i - 342 * i * i + 4143 * i + 3;
  __int128 first = 8558551 * A + 593409 * A * k + 881277199 * A * k * k + 18197147 * A * A * k +
                   103863 * A * A * k * k + 78 * A * A * A;
  __int128 second = 183948776 * A + A * A * k;
  const __int128 m = __int128(1) << 32;
  out[0] = uint32_t(((first % m) + m) % m);
  out[1] = uint32_t(((second % m) + m) % m);
}

// Bytes 0x80 and above are negative, and from offset 1626 on i³ no longer fits in 32 bits:
// the sums follow the exact polynomial modulo 2^32 on both sides of that point.
TEST(TrailerSum, SignedBytesAndWrappedOffsetsFollowTheExactPolynomial) {
  for (uint32_t offset : {0u, 3u, 1000u, 1620u, 1625u, 1626u, 1627u, 1700u, 2048u, 4000u}) {
    for (int byte : {0x01, 0x41, 0x7F, 0x80, 0x9C, 0xFE, 0xFF}) {
      SCOPED_TRACE(::testing::Message() << "offset " << offset << " byte " << byte);
      uint32_t exact[2], sums[2] = {0, 0};
      ExactAmounts(offset, byte < 0x80 ? byte : byte - 256, exact);
      AddByteToSums(sums, offset, uint8_t(byte));
      EXPECT_EQ(sums[0], exact[0]);
      EXPECT_EQ(sums[1], exact[1]);
      if (byte >= 0x80) {  // read as 128..255 the amounts would differ
        uint32_t unsignedReading[2];
        ExactAmounts(offset, byte, unsignedReading);
        EXPECT_NE(sums[0], unsignedReading[0]);
      }
    }
  }
  // Past 1626 the exact offset polynomial is beyond 32 bits, so the wrap is really exercised.
  EXPECT_GT(33.0 * 1626 * 1626 * 1626, 4294967296.0);
}

// The tool's many-byte path against the one-byte arithmetic applied in order: any bytes, any
// starting offset and running sums, lengths on both sides of where the path changes, and
// offsets around the points where i³ passes 2^32 (1626) and i² does (2^16), further out (2^21,
// near 2^31), and where the offset itself wraps.
TEST(TrailerSum, ManyBytesAtOnceEqualOneAfterTheOther) {
  const Bytes random = harness::RandomBytes(300000, 0x6D2B79F5u);
  Bytes everyValue(70000);
  for (size_t i = 0; i < everyValue.size(); ++i) everyValue[i] = uint8_t(i * 167 + i / 256);
  const Bytes image = ImageLike(200000);
  struct Source {
    const char* name;
    Bytes bytes;
  };
  const Source sources[] = {
      {"random", random},         {"every value", everyValue},  {"image", image},
      {"zeros", Bytes(70000, 0)}, {"0xFF", Bytes(70000, 0xFF)}, {"0x80", Bytes(70000, 0x80)}};
  const uint32_t offsets[] = {0u,
                              1u,
                              3u,
                              1000u,
                              1626u - 517u,
                              1626u,
                              1627u,
                              65536u - 999u,
                              65536u,
                              (1u << 21) - 2049u,
                              (1u << 21) + 1u,
                              0x7FFFFFF0u - 5000u,
                              0xFFFFFFFFu - 3000u,
                              0xFFFFFFFFu};
  std::vector<uint32_t> lengths;
  for (uint32_t n = 0; n <= 17; ++n) lengths.push_back(n);
  for (uint32_t n : {1023u, 1024u, 1025u, 1027u, 4099u, 65537u}) lengths.push_back(n);
  uint32_t start = 0;
  for (const Source& source : sources) {
    for (uint32_t offset : offsets) {
      for (uint32_t n : lengths) {
        start = (start * 7 + 13) % 4093;  // odd and changing starts within the bytes
        if (start + n > source.bytes.size()) continue;
        SCOPED_TRACE(::testing::Message()
                     << source.name << ", offset " << offset << ", " << n << " bytes from " << start);
        const uint8_t* bytes = source.bytes.data() + start;
        uint32_t expected[2] = {0x9E3779B9u + offset, InitialSecondSum ^ n};
        uint32_t actual[2] = {expected[0], expected[1]};
        for (uint32_t i = 0; i < n; ++i) AddByteToSums(expected, offset + i, bytes[i]);
        AddBytesToSums(actual, offset, bytes, n);
        ASSERT_EQ(actual[0], expected[0]);
        ASSERT_EQ(actual[1], expected[1]);
      }
    }
  }
  // A whole range at once, as the builder and the check of a large package take it.
  uint32_t expected[2] = {uint32_t(random.size()), InitialSecondSum};
  for (uint32_t i = 0; i < random.size(); ++i) AddByteToSums(expected, i, random[i]);
  uint32_t words[2];
  ComputeTrailerWords(random.data(), uint32_t(random.size()), words);
  EXPECT_EQ(words[0], expected[0]);
  EXPECT_EQ(words[1], expected[1] ^ expected[0]);
}

TEST(TrailerSum, ZeroBytesLeaveTheInitialSums) {
  Bytes zeros(5000, 0);
  uint32_t words[2];
  ComputeTrailerWords(zeros.data(), uint32_t(zeros.size()), words);
  EXPECT_EQ(words[0], 5000u);
  EXPECT_EQ(words[1], InitialSecondSum ^ 5000u);
}

// ---- The check over a package file ----

TEST_F(PackageCheck, AllZeroCoveredRangeEndsWithTheInitialSums) {
  Bytes covered(7000, 0);
  EXPECT_TRUE(Run(Package(covered)));
  EXPECT_EQ(PackageChecksum[0], 7000u);
  EXPECT_EQ(PackageChecksum[1], InitialSecondSum);
}

TEST_F(PackageCheck, SliceSizeDoesNotChangeTheSums) {
  Bytes file = Package(ImageLike(100000));
  struct Case {
    const char* name;
    int32_t slice;
  };
  const Case cases[] = {{"byte by byte", 1},
                        {"about 50 slices", 0},
                        {"odd size", 777},
                        {"one slice", 100000},
                        {"larger than the rest", INT32_MAX}};
  uint32_t reference[2] = {0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Run(file, c.slice));
    EXPECT_EQ(CheckPosition, 100000);
    if (reference[0] == 0 && reference[1] == 0) {
      reference[0] = PackageChecksum[0];
      reference[1] = PackageChecksum[1];
    }
    EXPECT_EQ(PackageChecksum[0], reference[0]);
    EXPECT_EQ(PackageChecksum[1], reference[1]);
  }
}

TEST_F(PackageCheck, SliceSizeAndNumberOfSlices) {
  struct Case {
    int32_t covered, slice, slices;
  };
  const Case cases[] = {{56, 1, 56}, {4900, 100, 49}, {4901, 100, 50}, {2352, 48, 49}, {2353, 48, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "covered " << c.covered);
    ASSERT_EQ(Start(Package(ImageLike(size_t(c.covered)))), c.slice);
    int slices = 0;
    for (; CheckPosition < CoveredLength; ++slices) CheckPackageSlice(c.slice);
    EXPECT_EQ(slices, c.slices);
    EXPECT_TRUE(FinishPackageCheck());
  }
}

TEST_F(PackageCheck, SixtyFourBytesAreCheckedSixtyThreeRefused) {
  EXPECT_TRUE(Run(Package(ImageLike(56))));
  EXPECT_EQ(CoveredLength, 56);

  EXPECT_EQ(Start(Package(ImageLike(55))), 0);
  EXPECT_FALSE(FinishPackageCheck());
  CloseHandle(PackageFile);
}

// The check holds one chunk of the file, never a copy of it: the start reads the first chunk
// and keeps the file open; the slices read on in order; the finish reads the trailer and
// closes the file.
TEST_F(PackageCheck, StartReadsTheFirstChunkAndFinishReadsTheTrailerAndClosesTheFile) {
  Bytes covered = ImageLike(3 * CheckChunk + 1000);
  int before = OpenDescriptors();
  ASSERT_GT(Start(WithTrailer(covered, 0x11223344, 0x55667788)), 0);
  EXPECT_EQ(OpenDescriptors(), before + 1);  // held for the slices
  EXPECT_EQ(ReadEnd, CheckChunk);
  EXPECT_EQ(CoveredLength, int32_t(covered.size()));
  EXPECT_EQ(CheckPosition, 0);
  EXPECT_EQ(PackageChecksum[0], uint32_t(covered.size()));
  EXPECT_EQ(PackageChecksum[1], InitialSecondSum);
  CheckPackageSlice(CheckChunk + 5);
  EXPECT_EQ(ReadEnd, 2 * CheckChunk);
  while (CheckPosition < CoveredLength) CheckPackageSlice(100000);
  EXPECT_FALSE(FinishPackageCheck());
  EXPECT_EQ(ExpectedChecksum[0], 0x11223344u);
  EXPECT_EQ(ExpectedChecksum[1], 0x55667788u ^ 0x11223344u);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(PackageFile, INVALID_HANDLE_VALUE);
}

// Read a chunk at a time and summed a slice at a time, the check reaches the verdict and the
// sums of the whole file at once, wherever the chunks, the slices and the trailer fall.
TEST_F(PackageCheck, ChunksAndSlicesGiveTheSumsOfTheWholeFile) {
  const uint32_t sizes[] = {56,
                            CheckChunk - 8,
                            CheckChunk - 7,
                            CheckChunk - 4,
                            CheckChunk,
                            CheckChunk + 1,
                            2 * CheckChunk - 3,
                            2 * CheckChunk + 8,
                            3 * CheckChunk + 1001};
  const int32_t slices[] = {0, 1, 777, int32_t(CheckChunk) - 1, int32_t(CheckChunk), INT32_MAX};
  for (uint32_t size : sizes) {
    const Bytes covered = ImageLike(size);
    uint32_t words[2];
    ComputeTrailerWords(covered.data(), size, words);
    const Bytes good = Package(covered);
    for (int32_t slice : slices) {
      if (slice == 1 && size > 2 * CheckChunk) continue;  // long enough at 1 byte a slice
      SCOPED_TRACE(::testing::Message() << size << " covered bytes, slices of " << slice);
      EXPECT_TRUE(Run(good, slice));
      EXPECT_EQ(PackageChecksum[0], words[0]);
      EXPECT_EQ(PackageChecksum[1] ^ PackageChecksum[0], words[1]);
      for (size_t at : {size_t(0), size_t(size / 2), size_t(size - 1), size_t(size), size_t(size + 7)}) {
        Bytes bad = good;
        bad[at] ^= 0x20;
        EXPECT_FALSE(Run(bad, slice)) << "byte " << at << " changed";
      }
    }
  }
}

// A file that comes short of its size while it is read (cut meanwhile) fails the check rather
// than passing over bytes it never read; the slice that meets the end does not advance.
TEST_F(PackageCheck, AFileCutWhileItIsCheckedFails) {
  const Bytes file = Package(ImageLike(4 * CheckChunk));
  for (off_t cut : {off_t(CheckChunk + 10), off_t(4 * CheckChunk + 3)}) {
    SCOPED_TRACE(cut);
    int32_t slice = Start(file);
    ASSERT_GT(slice, 0);
    ASSERT_EQ(truncate((dir_.path() + "/PACKAGE.EXE").c_str(), cut), 0);
    int32_t last = -1;
    while (CheckPosition < CoveredLength && CheckPosition != last) {
      last = CheckPosition;
      CheckPackageSlice(slice);
    }
    EXPECT_FALSE(FinishPackageCheck());
  }
}

// The second trailer word holds the second sum XOR the first, and only that passes.
TEST_F(PackageCheck, SecondWordIsComparedAfterTheXor) {
  Bytes covered = ImageLike(5000);
  uint32_t words[2];
  ComputeTrailerWords(covered.data(), uint32_t(covered.size()), words);
  uint32_t second = words[1] ^ words[0];
  ASSERT_NE(words[0], 0u);
  EXPECT_TRUE(Run(WithTrailer(covered, words[0], words[1])));
  EXPECT_FALSE(Run(WithTrailer(covered, words[0], second)));
  EXPECT_FALSE(Run(WithTrailer(covered, words[0] + 1, words[1])));
  EXPECT_FALSE(Run(WithTrailer(covered, words[0], words[1] ^ 0x80000000u)));
}

// A package as the builder lays it out: an image, the zero padding, the trailer. Any one
// changed byte, in the image, in the padding or in the trailer, fails the check.
TEST_F(PackageCheck, OneChangedByteAnywhereFailsThePackage) {
  Bytes covered = ImageLike(40000);
  covered.resize(covered.size() + 3576, 0);
  const Bytes good = Package(covered);
  ASSERT_TRUE(Run(good));

  std::vector<size_t> offsets = {0, 1, 2, 0x3C, 0x40, 1625, 1626, 1627, 39999, 40000, 43575, 43576};
  for (size_t at = 97; at < good.size(); at += 1201) offsets.push_back(at);
  for (size_t t = 0; t < 8; ++t) offsets.push_back(good.size() - 8 + t);
  for (size_t at : offsets) {
    for (uint8_t change : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      SCOPED_TRACE(::testing::Message() << "offset " << at << " xor " << int(change));
      Bytes damaged = good;
      damaged[at] ^= change;
      EXPECT_FALSE(Run(damaged));
    }
  }
}

// Finishing before every covered byte has been added never passes, even when the trailer
// happens to hold the starting sums.
TEST_F(PackageCheck, FinishingEarlyNeverPasses) {
  Bytes covered = ImageLike(5000);
  Bytes file = WithTrailer(covered, 5000u, InitialSecondSum ^ 5000u);
  ASSERT_GT(Start(file), 0);
  EXPECT_FALSE(FinishPackageCheck());

  ASSERT_GT(Start(Package(covered)), 0);
  CheckPackageSlice(4999);
  EXPECT_FALSE(FinishPackageCheck());
}

// ---- Starts that must fail ----

// What the dialog can rely on after any refused start: the result is 0, nothing is held,
// CheckPosition equals CoveredLength (both 0) so no slice runs, slices do nothing, and the
// finish says false although the sums and the never-read trailer are equal (all 0 at load).
void ExpectRefusedStart(int32_t result) {
  EXPECT_EQ(result, 0);
  // The refused file stays open, as it was handed in: the caller still owns it.
  if (PackageFile && PackageFile != INVALID_HANDLE_VALUE) {
    EXPECT_NE(GetFileSize(PackageFile, NULL), INVALID_FILE_SIZE) << "the handle was closed";
  }
  EXPECT_EQ(CoveredLength, 0);
  EXPECT_EQ(CheckPosition, 0);
  CheckPackageSlice(1000);
  EXPECT_EQ(CheckPosition, 0);
  EXPECT_EQ(PackageChecksum[0], ExpectedChecksum[0]);
  EXPECT_EQ(PackageChecksum[1], ExpectedChecksum[1]);
  EXPECT_FALSE(FinishPackageCheck());
}

TEST_F(PackageCheck, InvalidHandleIsRefused) {
  PackageFile = INVALID_HANDLE_VALUE;
  ExpectRefusedStart(StartPackageCheck(50));
  PackageFile = NULL;
  ExpectRefusedStart(StartPackageCheck(50));
}

TEST_F(PackageCheck, DivisorBelowTwoIsRefused) {
  Bytes file = Package(ImageLike(1000));
  for (int32_t n : {1, 0, -5}) {
    SCOPED_TRACE(n);
    ExpectRefusedStart(Start(file, n));
    CloseHandle(PackageFile);
  }
}

TEST_F(PackageCheck, UnusableFilesAreRefusedAndLeftOpen) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> prepare;
    bool writeOnly = false;
  };
  const std::string path = dir_.path() + "/PACKAGE.EXE";
  auto size = [](off_t n) { return [n](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), n), 0); }; };
  const Case cases[] = {
      {"empty", size(0)},
      {"63 bytes", size(63)},
      {"exactly 2 GiB", size(off_t(1) << 31)},
      {"4 GiB + 64, whose low word reads 64", size((off_t(1) << 32) + 64)},
      {"4 GiB + 100000", size((off_t(1) << 32) + 100000)},
      {"opened without read access", size(1000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("PACKAGE.EXE", Package(ImageLike(5000)));
    c.prepare(path);
    PackageFile = CreateFileA(path.c_str(), c.writeOnly ? GENERIC_WRITE : GENERIC_READ, 0, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(PackageFile, INVALID_HANDLE_VALUE);
    ExpectRefusedStart(StartPackageCheck(50));
  }
}

}  // namespace
