/*
 * Checks pack::AddPayloadResource, which puts a payload into a Windows stub's resources as type
 * 4444, id 1, language 0. Each output is read three ways: by the pefile library through
 * pe_dump.py, whose one-line-per-fact dump Line, Lines, Number and Sections pick apart; by
 * wrestool when it is installed; and by OurReader, which loads the bytes through
 * host::LoadModuleBytes and FindResourceA. Tests that need pefile skip when it is missing, and
 * probe tests stop when their image is absent. Other tests patch PE headers or the resource tree
 * at offsets fixed by the PE format and expect a refusal with a given reason. One test compares
 * pack::PeChecksum with the stub's stored value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "pack/pe_resource_writer.h"
#include "tests/support/archive_builder.h"
#include "tests/support/generated_bytes.h"
#include "tests/support/harness.h"
#include "tests/support/run_tool.h"
#include "win32/host.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ADD_FAILURE is non-fatal, so the test goes on and still reads the path; the checks after it run
// on whatever ReadFileBytes returns for a missing file.
Bytes Stub() {
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
  if (!fs::exists(path))
    ADD_FAILURE() << path << " is missing: build the Windows configuration (make windows)";
  return harness::ReadFileBytes(path);
}

// pefile's view of an image, one line per fact (see pe_dump.py).
std::string Independent(const Bytes& image) {
  // The image goes through a scratch file because pe_dump.py is given a path; 2>&1 keeps Python's
  // error text in the output, so a failed parse shows in the assertion messages that print the
  // dump.
  harness::ScratchDir dir;
  dir.Write("image.exe", image);
  std::string command = "/usr/bin/python3 " + std::string(SFX_SOURCE_DIR) + "/tests/pack/pe_dump.py " +
                        dir.path() + "/image.exe 2>&1";
  return harness::CommandOutput(command);
}

// std::system returns 0 when python3 exits with status 0, that is when importing pefile succeeds.
bool HavePefile() {
  return std::system("/usr/bin/python3 -c 'import pefile' 2>/dev/null") == 0;
}

// Returns the first line that begins with start (rfind at position 0 is a prefix test), or an
// empty string when none does; callers treat "" as absent.
std::string Line(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

// Shared buffer for CrcLine: "%08x" writes eight hex digits and a terminating zero, which fit in
// its 16 bytes.
char Hex8[16];
// Builds the line pe_dump.py is expected to print for one resource: type 4444, id 1, language 0
// with 5000 bytes gives "resource 4444/1/0 size 5000 crc " followed by the CRC-32 as eight
// lowercase hex digits.
std::string CrcLine(int type, int id, int lang, const Bytes& data) {
  std::snprintf(Hex8, sizeof Hex8, "%08x", fixture::Crc32(data));
  return "resource " + std::to_string(type) + "/" + std::to_string(id) + "/" + std::to_string(lang) +
         " size " + std::to_string(data.size()) + " crc " + Hex8;
}

// Reads the payload back through the project's own module loader as resource name 1 of type 4444.
// Returns nullopt when FindResourceA finds nothing, and frees the module in both cases.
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
  Bytes stub = Stub(), payload = harness::RandomBytes(100000, 1);
  std::string error;
  Bytes out = pack::AddPayloadResource(stub, payload, &error);
  ASSERT_FALSE(out.empty()) << error;
  std::string before = Independent(stub), after = Independent(out);
  EXPECT_EQ(Line(after, "checksum"), "checksum ok") << after;
  // A non-empty match means the dump lists the payload with exactly the expected size and CRC.
  EXPECT_NE(Line(after, CrcLine(4444, 1, 0, payload)), "") << after;
  // Every resource the stub had is there with the same bytes.
  std::istringstream in(before);
  // Each resource line of the stub's dump must appear verbatim in the new dump, so type, id,
  // language, size and CRC all survived the rewrite.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("resource", 0) == 0) {
      EXPECT_NE(after.find(line), std::string::npos) << line << "\n" << after;
    }
  EXPECT_EQ(OurReader(out), payload);
}

TEST(PeWriter, ReplacesAPayloadInPlaceWhenTheResourcesAreLast) {
  if (!HavePefile()) GTEST_SKIP() << "python3-pefile is not installed";
  std::string error;
  Bytes first = pack::AddPayloadResource(Stub(), harness::RandomBytes(5000, 2), &error);
  ASSERT_FALSE(first.empty()) << error;
  // The first output is fed back in as the stub, so its payload is replaced; the exact match on
  // the first "resource 4444/" line below checks the new size and CRC.
  Bytes second = pack::AddPayloadResource(first, harness::RandomBytes(70000, 3), &error);
  ASSERT_FALSE(second.empty()) << error;
  std::string a = Independent(first), b = Independent(second);
  EXPECT_EQ(Line(a, "sections"), Line(b, "sections"));  // rebuilt where it was, no new section
  EXPECT_EQ(Line(b, "checksum"), "checksum ok");
  // The expected bytes are regenerated instead of kept, so this relies on harness::RandomBytes
  // returning the same bytes for the same arguments.
  EXPECT_EQ(Line(b, "resource 4444/"), CrcLine(4444, 1, 0, harness::RandomBytes(70000, 3)));
  EXPECT_EQ(OurReader(second), harness::RandomBytes(70000, 3));
  // substr(12) skips the "sizeofimage " prefix. The 70000-byte payload needs more room than the
  // 5000-byte one, so the image must grow.
  EXPECT_GT(std::stoul(Line(b, "sizeofimage").substr(12)), std::stoul(Line(a, "sizeofimage").substr(12)));
}

// Two writes from the same inputs must be byte-identical, so no part of the output may vary
// between runs.
TEST(PeWriter, TheSameInputsGiveTheSameBytes) {
  std::string error;
  EXPECT_EQ(pack::AddPayloadResource(Stub(), harness::RandomBytes(999, 4), &error),
            pack::AddPayloadResource(Stub(), harness::RandomBytes(999, 4), &error));
}

TEST(PeWriter, RefusesWhatItCannotExtend) {
  Bytes stub = Stub();
  // Appends three bytes after the last section's data; the writer must refuse such an image with a
  // reason mentioning "after its last section".
  Bytes withOverlay = stub;
  withOverlay.insert(withOverlay.end(), {1, 2, 3});
  Bytes pe32plus = stub;
  // 0x3C holds the PE header's offset, and +24 skips the signature and file header to reach the
  // optional header's Magic field. Setting its high byte to 0x02 gives the value PE32+ images
  // carry there.
  pe32plus[pe32plus[0x3C] + 24 + 1] = 0x02;
  struct {
    const char* what;
    Bytes image;
    const char* reason;
  } cases[] = {
      {"not a program", fixture::ToBytes("hello, world, this is text and not a program at all....."),
       "no MZ header"},
      {"cut headers", Bytes(stub.begin(), stub.begin() + 0x90), "PE"},
      {"data after the last section", withOverlay, "after its last section"},
      {"a 64-bit image", pe32plus, "PE32"},
  };
  // Each case must give an empty result and an error that contains its reason as a substring, so
  // the wording may grow around it.
  for (auto& c : cases) {
    std::string error;
    EXPECT_TRUE(pack::AddPayloadResource(c.image, {1}, &error).empty()) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(PeWriter, RefusesSectionsThatOverlapTheHeaders) {
  // The headers fill the image's first pages. A section placed there would put the new
  // resource section at RVA 0, which every reader takes for "no resources": a package that
  // the writer called good and no installer could read.
  Bytes stub = Stub();
  // pe is the two low bytes of the PE-header offset at 0x3C. The section table starts after the
  // 4-byte signature, the 20-byte file header and SizeOfOptionalHeader, which is read
  // little-endian at pe+20.
  size_t pe = stub[0x3C] | stub[0x3D] << 8, table = pe + 24 + (stub[pe + 20] | stub[pe + 21] << 8);
  auto setFirstSectionRva = [&](uint32_t rva) {
    Bytes b = stub;
    // Writes the RVA little-endian into the VirtualAddress field, 12 bytes into the first section
    // header.
    for (int i = 0; i < 4; ++i) b[table + 12 + i] = uint8_t(rva >> (8 * i));
    return b;
  };
  struct {
    const char* what;
    Bytes image;
  } cases[] = {
      {"every section empty at RVA 0 (a fuzzer's finding)",
       harness::ReadFileBytes(std::string(SFX_SOURCE_DIR) +
                              "/fuzz/corpus/pe_resources/empty_sections_at_rva_0")},
      {"the first section at RVA 0", setFirstSectionRva(0)},
      {"the first section inside the headers' page", setFirstSectionRva(0x200)},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_TRUE(pack::AddPayloadResource(c.image, {1}, &error).empty()) << c.what;
    // All three layouts must be reported with exactly this message, not just one that contains it.
    EXPECT_EQ(error, "damaged section table") << c.what;
  }
}

// ---- The three layouts of the windres probe ----

std::optional<Bytes> ProbeImage(const std::string& name) {
  // A missing probe gives nullopt, so REQUIRE_PROBE can stop the test with a build hint instead of
  // reading a missing file.
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/" + name + ".exe";
  if (!fs::exists(path)) return std::nullopt;
  return harness::ReadFileBytes(path);
}
// Declares <var>Found in the caller's scope and binds var to its contents after ASSERT_TRUE, which
// returns from the test body when the probe is missing. The reference stays valid because the
// optional lives as long as the test body.
#define REQUIRE_PROBE(var, name)                                                                \
  auto var##Found = ProbeImage(name);                                                           \
  ASSERT_TRUE(var##Found) << SFX_WINDOWS_BIN_DIR "/" << name                                    \
                          << ".exe is missing: build the Windows configuration (make windows)"; \
  const Bytes& var = *var##Found

// Works like Line, but collects every line with the prefix, in dump order.
std::vector<std::string> Lines(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) found.push_back(line);
  return found;
}

// Reads the field-th number after "key ". For a line "alignment 512 4096", field 0 yields 512, and
// field 1 reads past it to 4096.
uint64_t Number(const std::string& text, const std::string& key, int field = 0) {
  std::istringstream in(Line(text, key + " ").substr(key.size() + 1));
  uint64_t v = 0;
  for (int i = 0; i <= field; ++i) in >> v;
  return v;
}

struct SectionRow {
  std::string name;
  uint64_t va, vs, raw, rawSize, flags;
};
// Each "section " line is split after its 8-character prefix into name, va, vs, raw and rawSize in
// decimal, then flags in hex.
std::vector<SectionRow> Sections(const std::string& dump) {
  std::vector<SectionRow> rows;
  for (const std::string& line : Lines(dump, "section ")) {
    std::istringstream in(line.substr(8));
    SectionRow r;
    in >> r.name >> r.va >> r.vs >> r.raw >> r.rawSize >> std::hex >> r.flags;
    rows.push_back(r);
  }
  return rows;
}

// One probe image per instantiation; inPlace decides whether the output keeps the stub's section
// count or gains one section.
struct Layout {
  const char* probe;
  bool inPlace;  // .rsrc is the last section and is rebuilt where it is
};

class ProbeLayouts : public testing::TestWithParam<Layout> {};

TEST_P(ProbeLayouts, APayloadAddedIsSeenByIndependentReaders) {
  if (!HavePefile()) GTEST_SKIP() << "python3-pefile is not installed (scripts/install-deps.sh installs it)";
  REQUIRE_PROBE(stub, GetParam().probe);
  Bytes payload = harness::RandomBytes(123457, 7);
  std::string error;
  Bytes out = pack::AddPayloadResource(stub, payload, &error);
  ASSERT_FALSE(out.empty()) << error;
  std::string before = Independent(stub), after = Independent(out);
  // Attaches the whole output dump to every failure below.
  SCOPED_TRACE(after);

  EXPECT_EQ(Line(after, "checksum"), "checksum ok");
  EXPECT_EQ(Line(after, "overlay"), "overlay none");
  // The output may carry fewer pefile warnings than the stub, but never more.
  EXPECT_LE(Number(after, "warnings"), Number(before, "warnings"));
  // Every resource kept with its bytes, the probe's own 4444/1 replaced by the payload.
  std::vector<std::string> kept;
  // The expected set is every stub resource except any 4444 entry, plus the payload's line. Both
  // sides are sorted, so only contents are compared, not order.
  for (const std::string& line : Lines(before, "resource "))
    if (line.rfind("resource 4444/", 0) != 0) kept.push_back(line);
  kept.push_back(CrcLine(4444, 1, 0, payload));
  std::vector<std::string> now = Lines(after, "resource ");
  std::sort(kept.begin(), kept.end());
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, kept);

  // The rebuilt section is the last, in memory and in the file, and the headers agree.
  std::vector<SectionRow> old = Sections(before), rows = Sections(after);
  // Rebuilding in place keeps the section count; otherwise exactly one section must be added.
  ASSERT_EQ(rows.size(), old.size() + (GetParam().inPlace ? 0 : 1));
  const SectionRow& last = rows.back();
  uint64_t fileAlign = Number(after, "alignment", 0), sectionAlign = Number(after, "alignment", 1);
  auto alignUp = [](uint64_t v, uint64_t a) { return (v + a - 1) / a * a; };
  EXPECT_EQ(last.name, ".rsrc");
  // The raw size is vs rounded up to file alignment, e.g. alignUp(5000, 512) = 5120. That data
  // must end exactly at the file's end, which also rules out an overlay.
  EXPECT_EQ(last.rawSize, alignUp(last.vs, fileAlign));
  EXPECT_EQ(last.raw + last.rawSize, out.size());
  // SizeOfImage must be the last section's end rounded up to section alignment, and the resource
  // data directory must cover exactly that section.
  EXPECT_EQ(Number(after, "sizeofimage"), alignUp(last.va + last.vs, sectionAlign));
  EXPECT_EQ(Number(after, "rsrc-directory", 0), last.va);
  EXPECT_EQ(Number(after, "rsrc-directory", 1), last.vs);
  // Every section but the last keeps its address. Each next section starts at or after the
  // previous one's aligned end, so no two sections overlap in memory.
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    EXPECT_EQ(rows[i].va, old[i].va) << rows[i].name;  // nothing that code may refer to moved
    EXPECT_GE(rows[i + 1].va, alignUp(rows[i].va + rows[i].vs, sectionAlign)) << rows[i].name;
  }
  // In place, the old .rsrc raw size leaves the initialized-data total before the new one is
  // added; when a section is appended, nothing is taken away.
  uint64_t replacedRaw = GetParam().inPlace ? old.back().rawSize : 0;
  EXPECT_EQ(Number(after, "sizeofinitializeddata"),
            Number(before, "sizeofinitializeddata") - replacedRaw + last.rawSize);

  // icoutils' reader and our own find the same bytes.
  harness::ScratchDir dir;
  dir.Write("out.exe", out);
  // wrestool runs first, but its output is compared only when wrestool --version succeeds, so a
  // machine without icoutils skips this check instead of failing it.
  std::string extracted =
      harness::CommandOutput("wrestool -x --raw -t4444 -n1 " + dir.path() + "/out.exe 2>/dev/null");
  if (std::system("wrestool --version >/dev/null 2>&1") == 0) {
    EXPECT_TRUE(extracted == std::string(payload.begin(), payload.end()))
        << "wrestool gave " << extracted.size() << " bytes";
  }
  EXPECT_EQ(OurReader(out), payload);
}

// One instantiation per probe image; only resource_probe_last is expected to have its resource
// section rebuilt in place.
INSTANTIATE_TEST_SUITE_P(Probe, ProbeLayouts,
                         testing::Values(Layout{"resource_probe", false}, Layout{"resource_probe_last", true},
                                         Layout{"resource_probe_bare", false}),
                         [](const testing::TestParamInfo<Layout>& test) {
                           // Underscores become spaces and the spaces are then removed, so
                           // "resource_probe_last" becomes the test suffix "resourceprobelast".
                           std::string name = test.param.probe;
                           std::replace(name.begin(), name.end(), '_', ' ');
                           name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                           return name;
                         });

TEST(PeWriter, WritingAgainGivesWhatOneWriteGives) {
  // With .rsrc last, a package used as a stub loses its old payload and nothing else.
  REQUIRE_PROBE(stub, "resource_probe_last");
  std::string error;
  Bytes once = pack::AddPayloadResource(stub, harness::RandomBytes(4000, 8), &error);
  ASSERT_FALSE(once.empty()) << error;
  // The inner write adds a 90000-byte payload. Writing the 4000-byte one over it must give exactly
  // the bytes of writing that payload once, so nothing of the larger payload remains.
  Bytes twice =
      pack::AddPayloadResource(pack::AddPayloadResource(stub, harness::RandomBytes(90000, 9), &error),
                               harness::RandomBytes(4000, 8), &error);
  EXPECT_EQ(twice, once);
}

// Offsets inside resource_probe_last.exe's resource section, which is its last section.
struct ProbeSection {
  size_t root;  // file offset of the root directory
};
// Follows the PE headers to the resource section. The resource entry is the third 8-byte data
// directory, and the directories begin 96 bytes into a PE32 optional header, so its RVA is at 96 +
// 16. The section whose VirtualAddress equals that RVA gives PointerToRawData at +20. The section
// count is the low byte at pe+6, and 0 is returned when no section matches.
ProbeSection Locate(const Bytes& b) {
  auto get32 = [&](size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
  };
  size_t pe = get32(0x3C), optional = pe + 24, table = optional + (b[pe + 20] | b[pe + 21] << 8);
  uint32_t rva = get32(optional + 96 + 16);
  for (int i = 0; i < b[pe + 6]; ++i)
    if (get32(table + 40 * i + 12) == rva) return {get32(table + 40 * i + 20)};
  return {0};
}

TEST(PeWriter, RefusesADamagedResourceTree) {
  REQUIRE_PROBE(stub, "resource_probe_last");
  size_t root = Locate(stub).root;
  ASSERT_NE(root, 0u);
  auto set32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  auto get32 = [](const Bytes& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
  };
  // The resource directory has a 16-byte header whose id-entry count is at root+14. Entries of 8
  // bytes follow, and each entry's second word is an offset whose high bit marks a subdirectory.
  // So root+16+4 is the first entry's offset and root+16+8+4 the second's. 0x80000000 therefore
  // points a type back at the root, 0x10 without the bit points at data, and 0x7F in the count's
  // high byte claims tens of thousands of entries.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      // Two types sharing one directory would copy its resources twice; with enough sharing a
      // small file would claim gigabytes.
      {"two types share a directory",
       [&](Bytes& b) { set32(b, root + 16 + 8 + 4, get32(b, root + 16 + 4)); }},
      {"a type points back at the root", [&](Bytes& b) { set32(b, root + 16 + 4, 0x80000000u); }},
      {"a type points at data, not a directory", [&](Bytes& b) { set32(b, root + 16 + 4, 0x10); }},
      {"more entries than the section holds", [&](Bytes& b) { b[root + 15] = 0x7F; }},
      {"a type directory past the section",
       [&](Bytes& b) { set32(b, root + 16 + 4, 0x80000000u | 0x7FFFFF00u); }},
  };
  // Each case damages a fresh copy of the stub, so only one fault is present at a time, and every
  // case must end in the same error.
  for (auto& c : cases) {
    Bytes bad = stub;
    c.damage(bad);
    std::string error;
    EXPECT_TRUE(pack::AddPayloadResource(bad, {1, 2, 3}, &error).empty()) << c.what;
    EXPECT_EQ(error, "the stub's resource section is damaged") << c.what;
  }
}

TEST(PeChecksum, MatchesTheImagesOwnField) {
  // The linker wrote the stub's checksum; ours must agree on the untouched image.
  Bytes stub = Stub();
  // The low byte at 0x3C gives the PE header. CheckSum lies 64 bytes into the optional header,
  // which begins 24 bytes after the PE header.
  size_t field = stub[0x3C] + 24 + 64;
  uint32_t stored =
      stub[field] | stub[field + 1] << 8 | stub[field + 2] << 16 | uint32_t(stub[field + 3]) << 24;
  // A stored zero means there is no checksum to compare against.
  if (stored == 0) GTEST_SKIP() << "the stub carries no checksum";
  EXPECT_EQ(pack::PeChecksum(stub, field), stored);
}

}  // namespace
