// sfx.exe carries its own manifest and a version resource with the version of VERSION.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/harness.h"
#include "win32/pe_resources.h"

namespace {

const std::string kTool = std::string(SFX_WINDOWS_BIN_DIR) + "/sfx.exe";

// Returns an empty vector when the lookup fails, so the searches that follow fail cleanly rather
// than read out of range.
std::vector<uint8_t> Resource(const std::vector<uint8_t>& image, uint16_t type) {
  standin::PeResourceSpan span;
  if (!standin::FindPeResource(image, type, 1, &span)) return {};
  return std::vector<uint8_t>(image.begin() + span.offset, image.begin() + span.offset + span.size);
}

// Puts a zero byte after each character: the UTF-16 little-endian form, for ASCII only.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST(WindowsTool, HasItsManifestAndVersion) {
  ASSERT_TRUE(std::filesystem::exists(kTool)) << "build sfx.exe first (make windows-tool)";
  std::vector<uint8_t> image = harness::ReadFileBytes(kTool);

  std::vector<uint8_t> manifestBytes = Resource(image, 24);
  std::string manifest(manifestBytes.begin(), manifestBytes.end());
  for (const char* setting : {"level=\"asInvoker\"", ">true</longPathAware>", ">UTF-8</activeCodePage>",
                              "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})  // Windows 10 and 11
    EXPECT_NE(manifest.find(setting), std::string::npos) << setting << " in\n" << manifest;

  std::ifstream in(std::string(SFX_SOURCE_DIR) + "/VERSION");
  std::string version;
  std::getline(in, version);
  unsigned major = 0, minor = 0, patch = 0;
  // All three numbers must parse, or the version comparisons below would run against zeros.
  ASSERT_EQ(std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch), 3) << version;

  std::vector<uint8_t> info = Resource(image, 16);
  std::string text(info.begin(), info.end());
  // VS_FIXEDFILEINFO: its signature, then the structure version, then the file version.
  size_t fixed = text.find(std::string("\xBD\x04\xEF\xFE", 4));
  ASSERT_NE(fixed, std::string::npos);
  // Reads four bytes at `at` as a little-endian 32-bit value.
  auto word = [&](size_t at) {
    return uint32_t(info[at]) | uint32_t(info[at + 1]) << 8 | uint32_t(info[at + 2]) << 16 |
           uint32_t(info[at + 3]) << 24;
  };
  // The major version fills the high 16 bits and the minor the low; the patch goes high in the
  // next word, with a fourth part of 0. Example: 1.4.2 gives 0x00010004 and 0x00020000.
  EXPECT_EQ(word(fixed + 8), major << 16 | minor);
  EXPECT_EQ(word(fixed + 12), patch << 16);
  size_t key = text.find(Utf16("ProductVersion"));
  ASSERT_NE(key, std::string::npos);
  // The VERSION text must follow the ProductVersion key, not merely appear somewhere in the
  // resource.
  EXPECT_NE(text.find(Utf16(version), key), std::string::npos);
  EXPECT_NE(text.find(Utf16("sfx.exe")), std::string::npos);
}

}  // namespace
