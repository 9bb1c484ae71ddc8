#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "win32/host.h"

namespace {

// A handle over bytes in memory behaves as a read-only file of those bytes: the package
// check, which seeks, sizes and reads, cannot tell it from the file it was read from.
TEST(MemoryFile, ReadsSeeksAndSizesLikeAFileAndRefusesWrites) {
  const std::vector<uint8_t> bytes = {'p', 'a', 'c', 'k', 'a', 'g', 'e'};
  HANDLE h = host::OpenBytes(bytes.data(), bytes.size());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  DWORD high = 1;
  EXPECT_EQ(GetFileSize(h, &high), 7u);
  EXPECT_EQ(high, 0u);

  char got[16] = {};
  DWORD done = 0;
  ASSERT_TRUE(ReadFile(h, got, 4, &done, NULL));
  EXPECT_EQ(std::string(got, done), "pack");
  ASSERT_TRUE(ReadFile(h, got, 16, &done, NULL));  // short at the end, as a file is
  EXPECT_EQ(std::string(got, done), "age");
  ASSERT_TRUE(ReadFile(h, got, 16, &done, NULL));
  EXPECT_EQ(done, 0u);

  EXPECT_EQ(SetFilePointer(h, -3, NULL, FILE_END), 4u);
  ASSERT_TRUE(ReadFile(h, got, 2, &done, NULL));
  EXPECT_EQ(std::string(got, done), "ag");
  EXPECT_EQ(SetFilePointer(h, 1, NULL, FILE_BEGIN), 1u);
  EXPECT_EQ(SetFilePointer(h, 2, NULL, FILE_CURRENT), 3u);
  EXPECT_EQ(SetFilePointer(h, -4, NULL, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(h, 0, NULL, FILE_CURRENT), 3u);  // a refused seek moves nothing

  EXPECT_FALSE(WriteFile(h, "x", 1, &done, NULL));
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(MemoryFile, NoBytesIsAnEmptyFile) {
  HANDLE h = host::OpenBytes(nullptr, 0);
  EXPECT_EQ(GetFileSize(h, NULL), 0u);
  char got[4];
  DWORD done = 1;
  EXPECT_TRUE(ReadFile(h, got, 4, &done, NULL));
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(CloseHandle(h));
}

}  // namespace
