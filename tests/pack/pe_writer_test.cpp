#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "pack/pe_resource_writer.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"
#include "win32/host.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Stub() {
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
  if (!fs::exists(path)) ADD_FAILURE() << path << " is missing: build the Windows configuration (make windows)";
  return harness::ReadFileBytes(path);
}

Bytes Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// pefile's view of an image, one line per fact (see pe_dump.py).
std::string Independent(const Bytes& image) {
  harness::ScratchDir dir;
  dir.Write("image.exe", image);
  std::string command = "/usr/bin/python3 " + std::string(SFX_SOURCE_DIR) + "/tests/pack/pe_dump.py " + dir.path() +
                        "/image.exe 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
  if (p) pclose(p);
  return out;
}

bool HavePefile() { return std::system("/usr/bin/python3 -c 'import pefile' 2>/dev/null") == 0; }

std::string Line(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

char Hex8[16];
std::string CrcLine(int type, int id, int lang, const Bytes& data) {
  std::snprintf(Hex8, sizeof Hex8, "%08x", fixture::Crc32(data));
  return "resource " + std::to_string(type) + "/" + std::to_string(id) + "/" + std::to_string(lang) + " size " +
         std::to_string(data.size()) + " crc " + Hex8;
}

std::optional<Bytes> OurReader(const Bytes& image) {
  HMODULE m = host::LoadModuleBytes(image, "p.exe");
  std::optional<Bytes> found;
  if (HRSRC r = FindResourceA(m, MAKEINTRESOURCE(1), MAKEINTRESOURCE(4444))) {
    auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(m, r)));
    found = Bytes(p, p + SizeofResource(m, r));
  }
  host::FreeModule(m);
  return found;
}

TEST(PeWriter, AddsThePayloadAndKeepsEveryResource) {
  if (!HavePefile()) GTEST_SKIP() << "python3-pefile is not installed (scripts/install-deps.sh installs it)";
  Bytes stub = Stub(), payload = Noise(100000, 1);
  std::string error;
  Bytes out = pack::AddPayloadResource(stub, payload, &error);
  ASSERT_FALSE(out.empty()) << error;
  std::string before = Independent(stub), after = Independent(out);
  EXPECT_EQ(Line(after, "checksum"), "checksum ok") << after;
  EXPECT_NE(Line(after, CrcLine(4444, 1, 0, payload)), "") << after;
  // Every resource the stub had is there with the same bytes.
  std::istringstream in(before);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("resource", 0) == 0) {
      EXPECT_NE(after.find(line), std::string::npos) << line << "\n" << after;
    }
  EXPECT_EQ(OurReader(out), payload);
}

TEST(PeWriter, ReplacesAPayloadInPlaceWhenTheResourcesAreLast) {
  if (!HavePefile()) GTEST_SKIP() << "python3-pefile is not installed";
  std::string error;
  Bytes first = pack::AddPayloadResource(Stub(), Noise(5000, 2), &error);
  ASSERT_FALSE(first.empty()) << error;
  Bytes second = pack::AddPayloadResource(first, Noise(70000, 3), &error);
  ASSERT_FALSE(second.empty()) << error;
  std::string a = Independent(first), b = Independent(second);
  EXPECT_EQ(Line(a, "sections"), Line(b, "sections"));  // rebuilt where it was, no new section
  EXPECT_EQ(Line(b, "checksum"), "checksum ok");
  EXPECT_EQ(Line(b, "resource 4444/"), CrcLine(4444, 1, 0, Noise(70000, 3)));
  EXPECT_EQ(OurReader(second), Noise(70000, 3));
  EXPECT_GT(std::stoul(Line(b, "sizeofimage").substr(12)), std::stoul(Line(a, "sizeofimage").substr(12)));
}

TEST(PeWriter, TheSameInputsGiveTheSameBytes) {
  std::string error;
  EXPECT_EQ(pack::AddPayloadResource(Stub(), Noise(999, 4), &error), pack::AddPayloadResource(Stub(), Noise(999, 4), &error));
}

TEST(PeWriter, RefusesWhatItCannotExtend) {
  Bytes stub = Stub();
  Bytes withOverlay = stub;
  withOverlay.insert(withOverlay.end(), {1, 2, 3});
  Bytes pe32plus = stub;
  pe32plus[pe32plus[0x3C] + 24 + 1] = 0x02;
  struct {
    const char* what;
    Bytes image;
    const char* reason;
  } cases[] = {
      {"not a program", fixture::ToBytes("hello, world, this is text and not a program at all....."), "no MZ header"},
      {"cut headers", Bytes(stub.begin(), stub.begin() + 0x90), "PE"},
      {"data after the last section", withOverlay, "after its last section"},
      {"a 64-bit image", pe32plus, "PE32"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_TRUE(pack::AddPayloadResource(c.image, {1}, &error).empty()) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(PeChecksum, MatchesTheImagesOwnField) {
  // The linker wrote the stub's checksum; ours must agree on the untouched image.
  Bytes stub = Stub();
  size_t field = stub[0x3C] + 24 + 64;
  uint32_t stored = stub[field] | stub[field + 1] << 8 | stub[field + 2] << 16 | uint32_t(stub[field + 3]) << 24;
  if (stored == 0) GTEST_SKIP() << "the stub carries no checksum";
  EXPECT_EQ(pack::PeChecksum(stub, field), stored);
}

}  // namespace
