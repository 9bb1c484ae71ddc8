/*
 * Tests the host's in-memory module loader by looking up resources in a real PE image that windres
 * and ld built, and in copies of it that are cut short or damaged. Resource loads a byte buffer as
 * a module, asks FindResourceA, LoadResource and SizeofResource for one (type, id), copies what
 * they give and frees the module. The damage cases find header fields from the offset stored at
 * 0x3C and patch them in place. Each damaged copy must yield no resource at all. An image whose PE
 * header cannot be read is instead taken whole as a bare archive, its own 4444/1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/harness.h"
#include "win32/host.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Probe() {
  // A missing probe is reported as a failure, but the read is still attempted so that the test
  // goes on to fail at its checks.
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/resource_probe.exe";
  if (!std::filesystem::exists(path))
    ADD_FAILURE() << path << " is missing: build the Windows configuration (make windows)";
  return harness::ReadFileBytes(path);
}

// The bytes of resource (type, id) of `image` as the stand-in's loader finds them.
std::optional<Bytes> Resource(const Bytes& image, int type, int id) {
  HMODULE module = host::LoadModuleBytes(image, "probe.exe");
  std::optional<Bytes> found;
  // FindResourceA takes the name before the type, so the id comes first here though Resource takes
  // (type, id).
  HRSRC r = FindResourceA(module, MAKEINTRESOURCE(id), MAKEINTRESOURCE(type));
  if (r) {
    auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    // The bytes are copied out before FreeModule, so the result does not rest on the module's
    // memory outliving this call.
    found = Bytes(p, p + SizeofResource(module, r));
  }
  host::FreeModule(module);
  return found;
}

TEST(PeResources, FindsWhatWindresPutIntoARealImage) {
  Bytes probe = Probe();
  Bytes payload =
      harness::ReadFileBytes(std::string(SFX_SOURCE_DIR) + "/tests/programs/resource_probe/payload.bin");
  EXPECT_EQ(Resource(probe, 4444, 1), payload);
  Bytes seven = {'s', 'e', 'v', 'e', 'n', 0, 0};   // windres stores the 0 as a 16-bit word
  EXPECT_EQ(Resource(probe, 10, 7), seven);        // RCDATA 7
  EXPECT_TRUE(Resource(probe, 5, 1).has_value());  // the dialog
  EXPECT_FALSE(Resource(probe, 4444, 2).has_value());
  EXPECT_FALSE(Resource(probe, 4445, 1).has_value());
}

TEST(PeResources, TheRunningModuleGivesThePayloadStream) {
  // The running module is made to look like the probe, so GetModuleHandleA(NULL) finds its 4444/1;
  // the size checked, 3004 bytes, is the probe's payload as built.
  harness::UsePayload(Probe());
  HRSRC r = FindResourceA(GetModuleHandleA(NULL), MAKEINTRESOURCE(1), MAKEINTRESOURCE(4444));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(NULL, r), 3004u);
}

TEST(PeResources, ABareArchiveIsItsOwnPayload) {
  // Four bytes cannot hold a PE header, so the lookup gives back the whole buffer as 4444/1 and
  // has no dialog to offer.
  Bytes archive = {0x60, 0xEA, 0, 0};
  EXPECT_EQ(Resource(archive, 4444, 1), archive);
  EXPECT_FALSE(Resource(archive, 5, 1).has_value());
}

TEST(PeResources, EveryCutOfTheImageIsReadSafely) {
  Bytes probe = Probe();
  Bytes payload = *Resource(probe, 4444, 1);
  // Prefixes in steps of 7 bytes cover every region of the image, headers included, at a seventh
  // of the cost of cutting at every byte.
  for (size_t cut = 0; cut < probe.size(); cut += 7) {
    Bytes part(probe.begin(), probe.begin() + long(cut));
    auto found = Resource(part, 4444, 1);
    // Either the whole payload (the cut came after it), or nothing, or, when not even the PE
    // header survived, the file taken as a bare archive; never bytes from outside the buffer.
    if (!found || *found == payload) continue;
    EXPECT_EQ(*found, part) << "cut at " << cut;
  }
}

uint32_t Get32(const Bytes& b, size_t at) {
  // The top byte is widened to uint32_t before its shift, so a byte of 0x80 or more is not shifted
  // into the sign bit of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(PeResources, DamagedDirectoriesAreRefused) {
  Bytes probe = Probe();
  // The optional header starts 24 bytes past the PE signature (4 signature bytes, 20 of file
  // header). In PE32 its data directories begin at 96, 8 bytes each, so the resource directory,
  // entry 2, sits at +16. For a value of 0x80 at 0x3C that gives 0x98 and 0x108.
  size_t pe = Get32(probe, 0x3C), optional = pe + 24, directory = optional + 96 + 16;
  struct Damage {
    const char* what;
    void (*apply)(Bytes&, size_t directory);
  } damages[] = {
      {"resource directory outside every section", [](Bytes& b, size_t d) { Set32(b, d, 0x7FFFF000); }},
      {"resource directory larger than its section", [](Bytes& b, size_t d) { Set32(b, d + 4, 0x01000000); }},
      {"entry counts past the directory",
       [](Bytes& b, size_t) {
         // The offset is worked out again from the image, and bytes 4 to 7 of the directory (its
         // size) are set to 16 little-endian.
         size_t header = Get32(b, 0x3C);
         b[header + 24 + 96 + 16 + 4] =
             0x10;  // shrink the directory's size to 16 bytes: its entries lie past it
         b[header + 24 + 96 + 16 + 5] = 0;
         b[header + 24 + 96 + 16 + 6] = 0;
         b[header + 24 + 96 + 16 + 7] = 0;
       }},
      {"PE32+ magic with a PE32 layout", [](Bytes& b, size_t) { b[Get32(b, 0x3C) + 24 + 1] = 0x02; }},
      {"no data directories", [](Bytes& b, size_t) { Set32(b, Get32(b, 0x3C) + 24 + 92, 0); }},
      {"sections past the file", [](Bytes& b, size_t) { b[Get32(b, 0x3C) + 6] = 0xFF; }},
  };
  for (const Damage& d : damages) {
    // Every damage starts from a fresh copy, so that each case is tested alone and not mixed with
    // the ones before it.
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
    // A section header is 40 bytes, with VirtualAddress at +12 and PointerToRawData at +20. This
    // finds the section only when the directory starts exactly at the section's start.
    if (Get32(probe, s + 12) != rsrcRva) continue;
    size_t root = Get32(probe, s + 20);
    // The named count at +12 and the numbered count at +14 are added; the entries, 8 bytes each,
    // start at +16.
    size_t count = (probe[root + 12] | probe[root + 13] << 8) + (probe[root + 14] | probe[root + 15] << 8);
    for (size_t e = 0; e < count; ++e) {
      Set32(probe, root + 16 + 8 * e, 4444);
      // High bit set and offset 0: each entry names the root as its own subdirectory, so a walk
      // that followed it would never end.
      Set32(probe, root + 16 + 8 * e + 4, 0x80000000u);
    }
  }
  EXPECT_FALSE(Resource(probe, 4444, 1).has_value());
}

// Where the walk to resource 4444/1 of a well-formed image goes: the offsets that the damage
// cases below change. Trusts the image (the probe that windres and ld made).
struct Walk {
  size_t sectionHeader;  // of the section holding the resource directory
  uint32_t sectionRva, rawSize;
  size_t root, typeEntry, nameEntry, languageEntry, dataEntry;
};

Walk WalkTo4444(const Bytes& b) {
  auto get16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
  size_t pe = Get32(b, 0x3C), optional = pe + 24, table = optional + get16(pe + 20);
  uint32_t rva = Get32(b, optional + 96 + 16);
  Walk w{};
  for (uint32_t i = 0; i < get16(pe + 6); ++i)
    if (Get32(b, table + 40 * i + 12) == rva) {
      w.sectionHeader = table + 40 * i;
      w.sectionRva = rva;
      w.rawSize = Get32(b, w.sectionHeader + 16);
      w.root = Get32(b, w.sectionHeader + 20);
    }
  auto find = [&](size_t dir, uint32_t id) {
    size_t count = get16(dir + 12) + get16(dir + 14);
    for (size_t e = 0; e < count; ++e)
      if (Get32(b, dir + 16 + 8 * e) == id) return dir + 16 + 8 * e;
    return size_t(0);
  };
  auto target = [&](size_t entry) { return w.root + (Get32(b, entry + 4) & 0x7FFFFFFF); };
  w.typeEntry = find(w.root, 4444);
  w.nameEntry = find(target(w.typeEntry), 1);
  w.languageEntry = target(w.nameEntry) + 16;
  w.dataEntry = target(w.languageEntry);
  return w;
}

TEST(PeResources, DamageOnTheWalkToThePayloadIsRefused) {
  // This image's resource section is the last one, so its virtual size can be grown without
  // overlapping another section.
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/resource_probe_last.exe";
  ASSERT_TRUE(std::filesystem::exists(path))
      << path << " is missing: build the Windows configuration (make windows)";
  const Bytes probe = harness::ReadFileBytes(path);
  const Walk w = WalkTo4444(probe);
  ASSERT_TRUE(w.dataEntry) << "the probe carries no 4444/1";
  ASSERT_TRUE(Resource(probe, 4444, 1).has_value());
  // A data entry holds the RVA at +0 and the size at +4.
  const uint32_t dataRva = Get32(probe, w.dataEntry);
  // The resource section is the last: its virtual size may grow past its raw data, as a
  // section with a zero-filled tail does.
  auto tail = [](Bytes& b, const Walk& at) { Set32(b, at.sectionHeader + 8, at.rawSize + 0x1000); };
  struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
  } damages[] = {
      {"data outside every section", [&](Bytes& b) { Set32(b, w.dataEntry, 0x7FFF0000); }},
      {"data running past the section's raw data", [&](Bytes& b) { Set32(b, w.dataEntry + 4, w.rawSize); }},
      {"data size that wraps around", [&](Bytes& b) { Set32(b, w.dataEntry + 4, 0xFFFFFFFF); }},
      {"data wholly in the zero-filled tail",
       [&](Bytes& b) {
         // VirtualSize (+8) is set 0x1000 past the raw size, and the 16 bytes start 0x100 into
         // that zero-filled tail.
         tail(b, w);
         Set32(b, w.dataEntry, w.sectionRva + w.rawSize + 0x100);
         Set32(b, w.dataEntry + 4, 16);
       }},
      {"data reaching from the raw data into the tail",
       [&](Bytes& b) {
         tail(b, w);
         // Starting 8 bytes before the raw data ends, 16 bytes put 8 in the raw data and 8 in the
         // tail.
         Set32(b, w.dataEntry, w.sectionRva + w.rawSize - 8);
         Set32(b, w.dataEntry + 4, 16);
       }},
      {"data past the section's virtual size",
       [&](Bytes& b) { Set32(b, w.sectionHeader + 8, dataRva - w.sectionRva + 16); }},
      {"language entry that names a directory",
       [&](Bytes& b) { Set32(b, w.languageEntry + 4, Get32(b, w.languageEntry + 4) | 0x80000000u); }},
      {"name entry that names data",
       [&](Bytes& b) { Set32(b, w.nameEntry + 4, Get32(b, w.nameEntry + 4) & 0x7FFFFFFF); }},
      {"name directory past the section",
       [&](Bytes& b) { Set32(b, w.typeEntry + 4, 0x80000000u | 0x7FFFFFF0u); }},
      {"data entry past the section", [&](Bytes& b) { Set32(b, w.languageEntry + 4, 0x7FFFFFF0u); }},
      {"65535 named and 65535 numbered types", [&](Bytes& b) { Set32(b, w.root + 12, 0xFFFFFFFF); }},
  };
  for (const Damage& d : damages) {
    Bytes bad = probe;
    d.apply(bad);
    EXPECT_FALSE(Resource(bad, 4444, 1).has_value()) << d.what;
  }
}

}  // namespace
