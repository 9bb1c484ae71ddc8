#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/harness.h"
#include "win32/host.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Probe() {
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/resource_probe.exe";
  if (!std::filesystem::exists(path)) ADD_FAILURE() << path << " is missing: build the Windows configuration (make windows)";
  return harness::ReadFileBytes(path);
}

// The bytes of resource (type, id) of `image` as the stand-in's loader finds them.
std::optional<Bytes> Resource(const Bytes& image, int type, int id) {
  HMODULE module = host::LoadModuleBytes(image, "probe.exe");
  std::optional<Bytes> found;
  HRSRC r = FindResourceA(module, MAKEINTRESOURCE(id), MAKEINTRESOURCE(type));
  if (r) {
    auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    found = Bytes(p, p + SizeofResource(module, r));
  }
  host::FreeModule(module);
  return found;
}

TEST(PeResources, FindsWhatWindresPutIntoARealImage) {
  Bytes probe = Probe();
  Bytes payload = harness::ReadFileBytes(std::string(SFX_SOURCE_DIR) + "/tests/programs/resource_probe/payload.bin");
  EXPECT_EQ(Resource(probe, 4444, 1), payload);
  Bytes seven = {'s', 'e', 'v', 'e', 'n', 0, 0};  // windres stores the 0 as a 16-bit word
  EXPECT_EQ(Resource(probe, 10, 7), seven);        // RCDATA 7
  EXPECT_TRUE(Resource(probe, 5, 1).has_value());  // the dialog
  EXPECT_FALSE(Resource(probe, 4444, 2).has_value());
  EXPECT_FALSE(Resource(probe, 4445, 1).has_value());
}

TEST(PeResources, TheRunningModuleGivesThePayloadStream) {
  harness::UsePayload(Probe());
  HRSRC r = FindResourceA(GetModuleHandleA(NULL), MAKEINTRESOURCE(1), MAKEINTRESOURCE(4444));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(NULL, r), 3004u);
}

TEST(PeResources, ABareArchiveIsItsOwnPayload) {
  Bytes archive = {0x60, 0xEA, 0, 0};
  EXPECT_EQ(Resource(archive, 4444, 1), archive);
  EXPECT_FALSE(Resource(archive, 5, 1).has_value());
}

TEST(PeResources, EveryCutOfTheImageIsReadSafely) {
  Bytes probe = Probe();
  Bytes payload = *Resource(probe, 4444, 1);
  for (size_t cut = 0; cut < probe.size(); cut += 7) {
    Bytes part(probe.begin(), probe.begin() + long(cut));
    auto found = Resource(part, 4444, 1);
    // Either the whole payload (the cut came after it), or nothing, or, when not even the PE
    // header survived, the file taken as a bare archive; never bytes from outside the buffer.
    if (!found || *found == payload) continue;
    EXPECT_EQ(*found, part) << "cut at " << cut;
  }
}

uint32_t Get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(PeResources, DamagedDirectoriesAreRefused) {
  Bytes probe = Probe();
  size_t pe = Get32(probe, 0x3C), optional = pe + 24, directory = optional + 96 + 16;
  struct Damage {
    const char* what;
    void (*apply)(Bytes&, size_t directory);
  } damages[] = {
      {"resource directory outside every section", [](Bytes& b, size_t d) { Set32(b, d, 0x7FFFF000); }},
      {"resource directory larger than its section", [](Bytes& b, size_t d) { Set32(b, d + 4, 0x01000000); }},
      {"entry counts past the directory",
       [](Bytes& b, size_t) {
         size_t pe = Get32(b, 0x3C);
         b[pe + 24 + 96 + 16 + 4] = 0x10;  // shrink the directory's size to 16 bytes: its entries lie past it
         b[pe + 24 + 96 + 16 + 5] = 0;
         b[pe + 24 + 96 + 16 + 6] = 0;
         b[pe + 24 + 96 + 16 + 7] = 0;
       }},
      {"PE32+ magic with a PE32 layout", [](Bytes& b, size_t) { b[Get32(b, 0x3C) + 24 + 1] = 0x02; }},
      {"no data directories", [](Bytes& b, size_t) { Set32(b, Get32(b, 0x3C) + 24 + 92, 0); }},
      {"sections past the file", [](Bytes& b, size_t) { b[Get32(b, 0x3C) + 6] = 0xFF; }},
  };
  for (const Damage& d : damages) {
    Bytes bad = probe;
    d.apply(bad, directory);
    EXPECT_FALSE(Resource(bad, 4444, 1).has_value()) << d.what;
  }
}

TEST(PeResources, WithoutAPeHeaderTheFileIsABareArchive) {
  Bytes probe = Probe();
  Set32(probe, 0x3C, 0xFFFFFFF0);  // the PE header's offset points past the file
  EXPECT_EQ(Resource(probe, 4444, 1), probe);
}

TEST(PeResources, ADirectoryPointingAtItselfCannotLoopTheWalk) {
  Bytes probe = Probe();
  size_t pe = Get32(probe, 0x3C), optional = pe + 24;
  uint32_t rsrcRva = Get32(probe, optional + 96 + 16);
  // Find the root's raw offset through the section table, then aim every entry at the root.
  size_t table = optional + (probe[pe + 20] | probe[pe + 21] << 8);
  for (int i = 0; i < probe[pe + 6]; ++i) {
    size_t s = table + 40 * i;
    if (Get32(probe, s + 12) != rsrcRva) continue;
    size_t root = Get32(probe, s + 20);
    size_t count = (probe[root + 12] | probe[root + 13] << 8) + (probe[root + 14] | probe[root + 15] << 8);
    for (size_t e = 0; e < count; ++e) {
      Set32(probe, root + 16 + 8 * e, 4444);
      Set32(probe, root + 16 + 8 * e + 4, 0x80000000u);
    }
  }
  EXPECT_FALSE(Resource(probe, 4444, 1).has_value());
}

}  // namespace
