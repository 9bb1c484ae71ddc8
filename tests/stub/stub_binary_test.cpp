// Checks on the built stub, sfxstub.exe from the Windows build: what it is, what it imports,
// what went into it, and its resources byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string StubPath = SFX_WINDOWS_BIN_DIR "/sfxstub.exe";
const std::string MapPath = SFX_WINDOWS_BIN_DIR "/sfxstub.map";

uint16_t U16(const Bytes& b, size_t at) {
  return uint16_t(b.at(at) | b.at(at + 1) << 8);
}
uint32_t U32(const Bytes& b, size_t at) {
  return U16(b, at) | uint32_t(U16(b, at + 2)) << 16;
}

// The data of resource type/id (first language), found by walking the image's own resource
// directory: a reader apart from the one the stand-in uses.
Bytes FindResource(const Bytes& image, uint16_t type, uint16_t id) {
  size_t pe = U32(image, 0x3C), sections = pe + 24 + U16(image, pe + 20);
  size_t optional = pe + 24;
  uint32_t rsrcRva = U32(image, optional + 96 + 2 * 8);  // data directory 2: resources
  auto fileOffset = [&](uint32_t rva) -> size_t {
    for (size_t i = 0; i < U16(image, pe + 6); ++i) {
      size_t h = sections + 40 * i;
      uint32_t va = U32(image, h + 12), size = U32(image, h + 16), raw = U32(image, h + 20);
      if (rva >= va && rva < va + size) return raw + (rva - va);
    }
    return 0;
  };
  size_t root = fileOffset(rsrcRva);
  if (!root) return {};
  // Returns the entry's offset field for `wanted`, or the first entry when wanted is 0.
  auto entry = [&](size_t dir, uint16_t wanted) -> int64_t {
    size_t n = size_t(U16(image, dir + 12)) + U16(image, dir + 14);
    for (size_t i = 0; i < n; ++i) {
      size_t e = dir + 16 + 8 * i;
      uint32_t name = U32(image, e);
      if (wanted == 0 || (!(name & 0x80000000u) && name == wanted)) return U32(image, e + 4);
    }
    return -1;
  };
  int64_t t = entry(root, type);
  if (t < 0 || !(t & 0x80000000)) return {};
  int64_t n = entry(root + (t & 0x7FFFFFFF), id);
  if (n < 0 || !(n & 0x80000000)) return {};
  int64_t l = entry(root + (n & 0x7FFFFFFF), 0);
  if (l < 0 || (l & 0x80000000)) return {};
  size_t data = root + size_t(l);
  size_t at = fileOffset(U32(image, data)), size = U32(image, data + 4);
  if (!at || at + size > image.size()) return {};
  return Bytes(image.begin() + long(at), image.begin() + long(at + size));
}

class Stub : public testing::Test {
 protected:
  void SetUp() override {
    stub_ = harness::ReadFileBytes(StubPath);
    ASSERT_FALSE(stub_.empty()) << StubPath << " is missing: build the Windows side first";
    pe_ = U32(stub_, 0x3C);
  }

  Bytes Resource(uint16_t type, uint16_t id) { return FindResource(stub_, type, id); }

  Bytes stub_;
  size_t pe_ = 0;
};

TEST_F(Stub, IsA32BitWindowsGuiProgramWithItsOwnEntryPoint) {
  ASSERT_EQ(std::string(stub_.begin() + long(pe_), stub_.begin() + long(pe_) + 4), std::string("PE\0\0", 4));
  EXPECT_EQ(U16(stub_, pe_ + 4), 0x014C);  // i386
  size_t optional = pe_ + 24;
  EXPECT_EQ(U16(stub_, optional), 0x010B);  // PE32
  EXPECT_EQ(U16(stub_, optional + 68), 2);  // Windows GUI
  // Large-address-aware: under WoW64 its 4 GiB of address space hold a package nearly twice
  // as large as 2 GiB would.
  EXPECT_EQ(U16(stub_, pe_ + 22) & 0x0020, 0x0020);
  uint32_t entry = U32(stub_, optional + 16);
  uint32_t base = U32(stub_, optional + 28);

  // The entry point is our start-up routine, not a run-time library's.
  std::ifstream map(MapPath);
  ASSERT_TRUE(map) << MapPath;
  std::string line;
  uint32_t startAt = 0;
  while (std::getline(map, line)) {
    std::istringstream in(line);
    std::string address, name;
    if (in >> address >> name && name == "StubStart" && address.rfind("0x", 0) == 0)
      startAt = uint32_t(std::stoul(address, nullptr, 16));
  }
  EXPECT_EQ(startAt, base + entry);
}

// What keeps users safe stays whatever the size: the image loads at any address (ASLR, so
// relocations are kept), its data is not executable, no page is both writable and executable,
// and the alignments are the standard ones, so nothing about it looks packed or odd. The
// sections are the three the linker script makes, .rsrc last in the file and in memory, so
// that sfx pack rebuilds it in place.
TEST_F(Stub, ThreeSectionsWithStandardAlignmentsAslrNxAndNothingWritableAndExecutable) {
  size_t optional = pe_ + 24;
  EXPECT_EQ(U16(stub_, optional + 70) & 0x0040, 0x0040);  // DYNAMIC_BASE
  EXPECT_EQ(U16(stub_, optional + 70) & 0x0100, 0x0100);  // NX_COMPAT
  EXPECT_EQ(U16(stub_, pe_ + 22) & 0x0001, 0);            // relocations not stripped
  EXPECT_EQ(U32(stub_, optional + 32), 4096u);            // section alignment
  EXPECT_EQ(U32(stub_, optional + 36), 512u);             // file alignment
  EXPECT_EQ(U32(stub_, optional + 60), 512u);             // all headers in one file unit
  EXPECT_EQ(U16(stub_, pe_ + 20), 0xE0);                  // the standard optional header
  EXPECT_EQ(U32(stub_, optional + 92), 16u);              // and its 16 data directories
  // Under MS-DOS the file still says what it is: the usual program, which prints the text at
  // offset 0x4E up to its '$', and the text, before the PE header.
  const std::string dosPart(stub_.begin() + 0x40, stub_.begin() + long(pe_));
  EXPECT_EQ(dosPart.substr(0, 14),
            std::string("\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21", 14));
  EXPECT_EQ(dosPart.substr(14, dosPart.find('$') - 14), "This needs Windows.\r\n");

  struct Section {
    std::string name;
    uint32_t va, vsize, raw, rawSize, flags;
  };
  std::vector<Section> sections;
  size_t table = optional + U16(stub_, pe_ + 20);
  for (size_t i = 0; i < U16(stub_, pe_ + 6); ++i) {
    size_t h = table + 40 * i;
    std::string name(stub_.begin() + long(h), stub_.begin() + long(h) + 8);
    sections.push_back({name.substr(0, name.find('\0')), U32(stub_, h + 12), U32(stub_, h + 8),
                        U32(stub_, h + 20), U32(stub_, h + 16), U32(stub_, h + 36)});
  }
  std::vector<std::string> names;
  for (const Section& s : sections) names.push_back(s.name);
  ASSERT_EQ(names, (std::vector<std::string>{".text", ".bss", ".rsrc"}));

  const uint32_t Execute = 0x20000000, Write = 0x80000000;
  uint32_t fileEnd = 0;
  for (const Section& s : sections) {
    SCOPED_TRACE(s.name);
    EXPECT_NE(s.flags & (Execute | Write), Execute | Write);
    EXPECT_EQ(bool(s.flags & Write), s.name == ".bss");  // code and resources read-only
    EXPECT_EQ(bool(s.flags & Execute), s.name == ".text");
    EXPECT_EQ(s.va % 4096, 0u);
    EXPECT_EQ(s.raw % 512, 0u);
    EXPECT_EQ(s.rawSize % 512, 0u);
    if (s.rawSize) fileEnd = std::max(fileEnd, s.raw + s.rawSize);
  }
  EXPECT_EQ(sections[1].rawSize, 0u);  // no initialised writable data: no file bytes
  EXPECT_EQ(fileEnd, stub_.size());
  // .rsrc last, in the file and in memory.
  EXPECT_GT(sections[2].raw, sections[0].raw);
  EXPECT_EQ(sections[2].raw + sections[2].rawSize, stub_.size());
  EXPECT_GT(sections[2].va, sections[1].va);

  auto directory = [&](int i) {
    return std::pair{U32(stub_, optional + 96 + 8 * i), U32(stub_, optional + 100 + 8 * i)};
  };
  auto inside = [&](std::pair<uint32_t, uint32_t> d, const Section& s) {
    return d.second != 0 && d.first >= s.va && d.first + d.second <= s.va + s.vsize;
  };
  EXPECT_TRUE(inside(directory(1), sections[0])) << "import directory in .text";
  EXPECT_TRUE(inside(directory(12), sections[1])) << "import address table in .bss";
  EXPECT_TRUE(inside(directory(5), sections[0])) << "base relocations in .text";
  EXPECT_TRUE(inside(directory(2), sections[2])) << "resources in .rsrc";

  // The checksum the loader may verify, over the file with its own field as zero.
  Bytes copy = stub_;
  for (size_t i = 0; i < 4; ++i) copy[optional + 64 + i] = 0;
  uint32_t sum = 0;
  for (size_t i = 0; i < copy.size(); i += 2) {
    sum += U16(copy, i);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  EXPECT_EQ(U32(stub_, optional + 64), sum + copy.size());
}

// The base relocations, which the loader applies wherever ASLR puts the image, end .text: each
// block covers one page of .text, and every entry is a 32-bit address in .text that points into
// the image. A site outside .text, or a value outside the image, would be corrupted by a load
// elsewhere. The relocations themselves are last in .text, so that nothing moves when the
// linker sizes them after the layout.
TEST_F(Stub, BaseRelocationsEndTextAndEachPointsIntoTheImage) {
  size_t optional = pe_ + 24, table = optional + U16(stub_, pe_ + 20);
  uint32_t base = U32(stub_, optional + 28), imageSize = U32(stub_, optional + 56);
  uint32_t textVa = U32(stub_, table + 12), textSize = U32(stub_, table + 8),
           textRaw = U32(stub_, table + 20);
  ASSERT_EQ(std::string(stub_.begin() + long(table), stub_.begin() + long(table) + 6),
            std::string(".text\0", 6));
  uint32_t rva = U32(stub_, optional + 96 + 5 * 8), size = U32(stub_, optional + 100 + 5 * 8);
  ASSERT_GE(rva, textVa);
  ASSERT_EQ(rva + size, textVa + textSize) << "the relocations are not the last bytes of .text";
  size_t at = textRaw + (rva - textVa), end = at + size;
  ASSERT_LE(end, stub_.size());
  std::set<uint32_t> sites;
  uint32_t lastPage = 0;
  while (at < end) {
    uint32_t page = U32(stub_, at), blockSize = U32(stub_, at + 4);
    ASSERT_EQ(page % 4096, 0u);
    ASSERT_TRUE(sites.empty() || page > lastPage) << "blocks in page order";
    ASSERT_GE(blockSize, 8u);
    ASSERT_EQ(blockSize % 4, 0u);
    ASSERT_LE(at + blockSize, end);
    for (size_t e = at + 8; e < at + blockSize; e += 2) {
      uint16_t entry = U16(stub_, e);
      if (entry >> 12 == 0) {  // padding to a 4-byte block size, only last
        EXPECT_EQ(e + 2, at + blockSize);
        continue;
      }
      ASSERT_EQ(entry >> 12, 3) << "not a 32-bit address";  // IMAGE_REL_BASED_HIGHLOW
      uint32_t site = page + (entry & 0xFFF);
      SCOPED_TRACE(site);
      EXPECT_TRUE(sites.insert(site).second) << "relocated twice";
      ASSERT_GE(site, textVa);
      ASSERT_LE(site + 4, rva) << "a site outside the code and data before the relocations";
      uint32_t value = U32(stub_, textRaw + (site - textVa));
      EXPECT_GE(value, base);
      EXPECT_LT(value, base + imageSize);
    }
    lastPage = page;
    at += blockSize;
  }
  EXPECT_GT(sites.size(), 10u);
}

// The relocations are complete and exact: the same stub linked for another base differs from
// this one in exactly the words they name, each by the difference of the bases. A word they
// missed would hold a wrong address after the loader moved the image; one they named wrongly
// would be corrupted by the move. Wine loads a program where it asks to be, so no run there
// moves it; this is the proof that moving it works.
TEST_F(Stub, RelocationsNameExactlyTheWordsThatChangeWithTheBaseAddress) {
  const Bytes other = harness::ReadFileBytes(SFX_WINDOWS_BIN_DIR "/sfxstub_rebased.exe");
  ASSERT_EQ(other.size(), stub_.size()) << "build the Windows side first";
  size_t optional = pe_ + 24, table = optional + U16(stub_, pe_ + 20);
  ASSERT_EQ(U32(other, 0x3C), pe_);
  uint32_t base = U32(stub_, optional + 28), otherBase = U32(other, optional + 28);
  ASSERT_NE(base, otherBase);
  uint32_t delta = otherBase - base;
  uint32_t textVa = U32(stub_, table + 12), textRaw = U32(stub_, table + 20);
  uint32_t relocRva = U32(stub_, optional + 96 + 5 * 8), relocSize = U32(stub_, optional + 100 + 5 * 8);
  ASSERT_EQ(U32(other, optional + 96 + 5 * 8), relocRva);
  ASSERT_EQ(U32(other, optional + 100 + 5 * 8), relocSize);

  std::set<uint32_t> named;
  for (size_t at = textRaw + (relocRva - textVa), end = at + relocSize; at < end;) {
    uint32_t page = U32(stub_, at), blockSize = U32(stub_, at + 4);
    ASSERT_GE(blockSize, 8u);
    for (size_t e = at + 8; e < at + blockSize; e += 2)
      if (U16(stub_, e) >> 12 == 3) named.insert(page + (U16(stub_, e) & 0xFFF));
    at += blockSize;
  }
  ASSERT_FALSE(named.empty());

  // Every section's bytes, word by word at every byte offset: a named word moves by the
  // delta, and outside the named words every byte is the same.
  std::set<uint32_t> changed;
  for (size_t i = 0; i < U16(stub_, pe_ + 6); ++i) {
    size_t h = table + 40 * i;
    uint32_t va = U32(stub_, h + 12), raw = U32(stub_, h + 20), rawSize = U32(stub_, h + 16);
    ASSERT_EQ(U32(other, h + 12), va);
    ASSERT_EQ(U32(other, h + 20), raw);
    for (uint32_t off = 0; off < rawSize; ++off)
      if (stub_.at(raw + off) != other.at(raw + off)) changed.insert(va + off);
  }
  for (uint32_t site : named) {
    SCOPED_TRACE(site);
    uint32_t at = textRaw + (site - textVa);
    EXPECT_EQ(U32(other, at), U32(stub_, at) + delta);
    for (uint32_t k = 0; k < 4; ++k) changed.erase(site + k);
  }
  EXPECT_TRUE(changed.empty()) << changed.size()
                               << " bytes differ that no relocation names, the first at RVA "
                               << (changed.empty() ? 0 : *changed.begin());
}

TEST_F(Stub, ImportsOnlyFromKernel32User32AndGdi32AndNoRunTimeRoutines) {
  std::string dump = harness::CommandOutput("i686-w64-mingw32-objdump -p '" + StubPath + "' 2>&1");
  ASSERT_NE(dump.find("DLL Name:"), std::string::npos) << dump;
  std::set<std::string> dlls;
  std::vector<std::string> functions;
  std::istringstream in(dump);
  std::string line;
  bool inImports = false;
  while (std::getline(in, line)) {
    if (line.find("DLL Name: ") != std::string::npos) {
      std::string dll = line.substr(line.find("DLL Name: ") + 10);
      std::transform(dll.begin(), dll.end(), dll.begin(), ::toupper);
      dlls.insert(dll);
      inImports = true;
      continue;
    }
    // Import lines: a hint-name RVA, the hint, the name.
    std::istringstream fields(line);
    std::string rva, hint, name;
    if (inImports && fields >> rva >> hint >> name && isxdigit(rva[0]) && isdigit(hint[0]))
      functions.push_back(name);
    else if (line.empty())
      inImports = false;
  }
  EXPECT_EQ(dlls, (std::set<std::string>{"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL"}));
  ASSERT_GT(functions.size(), 40u);
  // The compiler's own calls (block copies and fills, stack probes) would show as run-time
  // library names; none may come in.
  for (const std::string& f : functions) {
    SCOPED_TRACE(f);
    EXPECT_NE(f[0], '_');
    for (const char* banned : {"memcpy", "memset", "memmove", "memcmp", "malloc", "free", "strlen", "printf",
                               "exit", "abort", "LoadLibraryW", "LoadLibraryExA", "CreateThread"})
      EXPECT_NE(f, banned);
    // Calls that some Windows versions lack are looked up at run time: an import of one would
    // keep the stub from loading there.
    for (const char* lookedUp : {"SetDllDirectoryA", "SetDefaultDllDirectories"}) EXPECT_NE(f, lookedUp);
  }
  // shell32, for the elevating start, is the one library the installer loads itself, by
  // LoadLibraryA once the DLL search is restricted to the system's directory.
  for (const char* needed :
       {"GetModuleHandleA", "GetProcAddress", "LoadLibraryA", "DialogBoxParamA", "wsprintfA", "TextOutA"})
    EXPECT_NE(std::find(functions.begin(), functions.end(), needed), functions.end()) << needed;
  // Exactly the routines the installer calls, each once: one more is a bigger table, a
  // lookup-only one in it would break the start where the system lacks it.
  std::sort(functions.begin(), functions.end());
  EXPECT_EQ(functions, (std::vector<std::string>{"BeginPaint",
                                                 "CloseHandle",
                                                 "CreateDirectoryW",
                                                 "CreateFileA",
                                                 "CreateFileW",
                                                 "CreateProcessA",
                                                 "CreateSolidBrush",
                                                 "DeleteFileA",
                                                 "DeleteObject",
                                                 "DialogBoxParamA",
                                                 "DispatchMessageA",
                                                 "DosDateTimeToFileTime",
                                                 "DrawIcon",
                                                 "EndDialog",
                                                 "EndPaint",
                                                 "ExitProcess",
                                                 "FillRect",
                                                 "FindResourceA",
                                                 "GetDC",
                                                 "GetDlgItem",
                                                 "GetExitCodeProcess",
                                                 "GetFileSize",
                                                 "GetLastError",
                                                 "GetModuleFileNameW",
                                                 "GetModuleHandleA",
                                                 "GetProcAddress",
                                                 "GetStockObject",
                                                 "GetTempPathW",
                                                 "GetWindowRect",
                                                 "GlobalAlloc",
                                                 "GlobalFree",
                                                 "KillTimer",
                                                 "LoadIconA",
                                                 "LoadLibraryA",
                                                 "LoadResource",
                                                 "LocalFileTimeToFileTime",
                                                 "MessageBoxA",
                                                 "MessageBoxW",
                                                 "PeekMessageA",
                                                 "PostMessageA",
                                                 "ReadFile",
                                                 "ReleaseDC",
                                                 "RemoveDirectoryW",
                                                 "SetBkMode",
                                                 "SetCurrentDirectoryW",
                                                 "SetDlgItemTextA",
                                                 "SetEndOfFile",
                                                 "SetFileTime",
                                                 "SetTextColor",
                                                 "SetTimer",
                                                 "SizeofResource",
                                                 "Sleep",
                                                 "TextOutA",
                                                 "WriteFile",
                                                 "wsprintfA"}));
}

// The import table the stub writes itself: for each library a descriptor with its lookup
// table (the loader reads the names from there), no time stamp (nothing pre-bound) and its
// address slots in the writable zero-filled .bss, inside the IAT directory; the slots of all
// libraries end to end, without overlap.
TEST_F(Stub, ImportTableNamesItsSlotsInTheWritableZeroFilledSection) {
  size_t optional = pe_ + 24, table = optional + U16(stub_, pe_ + 20);
  auto section = [&](int i, int field) { return U32(stub_, table + 40 * size_t(i) + size_t(field)); };
  ASSERT_EQ(std::string(stub_.begin() + long(table) + 40, stub_.begin() + long(table) + 45),
            std::string(".bss\0", 5));
  uint32_t textVa = section(0, 12), textRaw = section(0, 20), textSize = section(0, 8);
  uint32_t bssVa = section(1, 12), bssSize = section(1, 8);
  EXPECT_EQ(section(1, 16), 0u);                // no file bytes
  EXPECT_NE(section(1, 36) & 0x80000000u, 0u);  // writable
  auto inText = [&](uint32_t rva) {
    EXPECT_GE(rva, textVa);
    EXPECT_LT(rva, textVa + textSize);
    return textRaw + (rva - textVa);
  };
  uint32_t iat = U32(stub_, optional + 96 + 12 * 8), iatSize = U32(stub_, optional + 100 + 12 * 8);
  EXPECT_GE(iat, bssVa);
  EXPECT_LE(iat + iatSize, bssVa + bssSize);
  size_t descriptor = inText(U32(stub_, optional + 96 + 1 * 8));
  std::vector<std::pair<uint32_t, uint32_t>> slots;  // first slot, end, per library
  std::vector<std::string> libraries;
  for (; U32(stub_, descriptor + 16) != 0; descriptor += 20) {
    uint32_t lookup = U32(stub_, descriptor), first = U32(stub_, descriptor + 16);
    size_t name = inText(U32(stub_, descriptor + 12));
    libraries.emplace_back(reinterpret_cast<const char*>(&stub_.at(name)));
    SCOPED_TRACE(libraries.back());
    ASSERT_NE(lookup, 0u) << "no lookup table";
    EXPECT_EQ(U32(stub_, descriptor + 4), 0u) << "time stamp";
    uint32_t count = 0;
    for (size_t at = inText(lookup); U32(stub_, at) != 0; at += 4) {
      uint32_t hintName = U32(stub_, at);
      EXPECT_EQ(hintName & 0x80000000u, 0u) << "by name, not by ordinal";
      inText(hintName);
      ++count;
    }
    EXPECT_GT(count, 0u);
    EXPECT_GE(first, iat);
    EXPECT_LE(first + 4 * count, iat + iatSize);
    slots.emplace_back(first, first + 4 * count);
  }
  std::sort(libraries.begin(), libraries.end());
  EXPECT_EQ(libraries, (std::vector<std::string>{"GDI32.dll", "KERNEL32.dll", "USER32.dll"}));
  std::sort(slots.begin(), slots.end());
  for (size_t i = 1; i < slots.size(); ++i) EXPECT_LE(slots[i - 1].second, slots[i].first);
  EXPECT_EQ(slots.front().first, iat);
  EXPECT_EQ(slots.back().second, iat + iatSize);
}

TEST_F(Stub, LinksNothingButOurCodeTheSystemImportsAndTheCompilersHelpers) {
  std::ifstream map(MapPath);
  ASSERT_TRUE(map) << MapPath;
  std::string text((std::istreambuf_iterator<char>(map)), std::istreambuf_iterator<char>());
  size_t from = text.find("Archive member included to satisfy reference by file (symbol)");
  ASSERT_NE(from, std::string::npos);
  size_t to = text.find("\n\n", text.find("\n\n", from) + 2);
  std::istringstream members(text.substr(from, to - from));
  std::set<std::string> archives;
  std::string line;
  std::getline(members, line);
  while (std::getline(members, line)) {
    if (line.empty() || line[0] == ' ') continue;
    std::string path = line.substr(0, line.find('('));
    archives.insert(path.substr(path.rfind('/') + 1));
  }
  // No import library either: the stub writes its import table itself, and a member of one
  // would bring a second table in.
  std::set<std::string> allowed = {"libstubcore_win.a", "libgcc.a"};
  for (const std::string& a : archives) EXPECT_TRUE(allowed.count(a)) << a;
  EXPECT_TRUE(archives.count("libstubcore_win.a"));
  for (const char* object : {"crt2.o", "crtbegin.o", "libmingw32.a", "libmingwex.a", "libmsvcrt.a"})
    EXPECT_EQ(text.find(object), std::string::npos) << object;
  for (const char* routine : {"_memcpy", "_memset", "_memmove", "___chkstk_ms", "__alloca"})
    EXPECT_EQ(text.find(std::string(routine) + "\n"), std::string::npos) << routine;
}

// The question, its caption and the work directory are the package's (resource 4444/2, which
// the builder writes); the stub's own texts are Windows-1252 bytes.
TEST_F(Stub, CarriesItsTextsAsWindows1252Bytes) {
  std::string image(stub_.begin(), stub_.end());
  for (const char* text :
       {"Integrity check failed. The Self-Extracting file is corrupted and therefore unusable.\n\n"
        "The problem can (for example) be a network transmission error or a computer virus.",
        "Cannot open '%s' for reading. Try changing the filename", "Complex filename or access denied",
        "Setup is now integrity checking itself. Please wait.",
        "Please wait while Setup extracts the files which will install this application",
        "Couldn't start setup program", "SETUP.EXE", "shell32.dll"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(image.find(std::string(text) + '\0'), std::string::npos);
  }
}

// Reads a UTF-16 text or an ordinal (0xFFFF, id) from a dialog template.
std::string TemplateText(const Bytes& t, size_t& at) {
  std::string s;
  if (U16(t, at) == 0xFFFF) {
    s = "#" + std::to_string(U16(t, at + 2));
    at += 4;
    return s;
  }
  for (uint16_t c; (c = U16(t, at)) != 0; at += 2) s += char(c < 0x80 ? c : '?');
  at += 2;
  return s;
}

TEST_F(Stub, DialogTemplateIsExactlyTheExtractionDialog) {
  Bytes t = Resource(5, 1);  // RT_DIALOG
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(U32(t, 0), 0x90C00844u);  // WS_POPUP|WS_VISIBLE|WS_CAPTION|DS_CENTER|DS_SETFONT|DS_3DLOOK
  EXPECT_EQ(U32(t, 4), 0x00040000u);  // WS_EX_APPWINDOW
  ASSERT_EQ(U16(t, 8), 2);            // controls
  EXPECT_EQ((std::array<uint16_t, 4>{U16(t, 10), U16(t, 12), U16(t, 14), U16(t, 16)}),
            (std::array<uint16_t, 4>{87, 49, 240, 62}));
  size_t at = 18;
  EXPECT_EQ(TemplateText(t, at), "");  // no menu
  EXPECT_EQ(TemplateText(t, at), "");  // the standard dialog class
  EXPECT_EQ(TemplateText(t, at), "Brantor Self-Extractor");
  EXPECT_EQ(U16(t, at), 8);  // point size
  at += 2;
  EXPECT_EQ(TemplateText(t, at), "MS Sans Serif");

  struct Control {
    uint32_t style, exStyle;
    std::array<uint16_t, 4> rect;
    uint16_t id;
    std::string kind, text;
    bool operator==(const Control&) const = default;
  };
  std::vector<Control> controls;
  for (int i = 0; i < 2; ++i) {
    at = (at + 3) & ~size_t(3);
    Control c;
    c.style = U32(t, at);
    c.exStyle = U32(t, at + 4);
    c.rect = {U16(t, at + 8), U16(t, at + 10), U16(t, at + 12), U16(t, at + 14)};
    c.id = U16(t, at + 16);
    at += 18;
    c.kind = TemplateText(t, at);
    c.text = TemplateText(t, at);
    EXPECT_EQ(U16(t, at), 0);  // no creation data
    at += 2;
    controls.push_back(c);
  }
  const std::string Static = "#130";  // the static control's class atom, 0x0082
  EXPECT_EQ(controls[0], (Control{0x50000000u, 0, {48, 6, 180, 30}, 55, Static, ""}));
  EXPECT_EQ(controls[1], (Control{0x50001006u, 0, {48, 37, 180, 12}, 31, Static, "Rect1"}));
}

TEST_F(Stub, IconGroupHoldsA32AndA16PixelImageAt4BitsPerPixel) {
  Bytes group = Resource(14, 1);  // RT_GROUP_ICON
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(U16(group, 0), 0);
  EXPECT_EQ(U16(group, 2), 1);
  ASSERT_EQ(U16(group, 4), 2);
  struct Case {
    int size;
    uint16_t id;
  };
  for (Case c : {Case{32, 1}, Case{16, 2}}) {
    SCOPED_TRACE(c.size);
    size_t e = 6 + 14 * size_t(c.id - 1);
    EXPECT_EQ(group[e], c.size);
    EXPECT_EQ(group[e + 1], c.size);
    EXPECT_EQ(group[e + 2], 16);      // colours
    EXPECT_EQ(U16(group, e + 6), 4);  // bits per pixel
    EXPECT_EQ(U16(group, e + 12), c.id);

    Bytes image = Resource(3, c.id);  // RT_ICON
    // Header, 16-colour palette, 4-bit colour rows and the 1-bit mask, rows padded to 4 bytes.
    size_t expected = 40 + 64 + size_t(c.size) * ((c.size * 4 + 31) / 32 * 4) + size_t(c.size) * 4;
    ASSERT_EQ(image.size(), expected);
    EXPECT_EQ(U32(group, e + 8), expected);
    EXPECT_EQ(U32(image, 4), uint32_t(c.size));
    EXPECT_EQ(U32(image, 8), uint32_t(2 * c.size));  // colour and mask
    EXPECT_EQ(U16(image, 14), 4);
    // A picture, not a blank: some pixels opaque, some transparent.
    Bytes mask(image.end() - c.size * 4, image.end());
    EXPECT_NE(std::count(mask.begin(), mask.end(), 0x00), long(mask.size()));
    EXPECT_NE(std::count(mask.begin(), mask.end(), 0xFF), long(mask.size()));
  }
  Bytes committed = harness::ReadFileBytes(SFX_SOURCE_DIR "/shell/icons/stub.ico");
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(U16(committed, 4), 2);
}

}  // namespace

namespace {

// Windows reads a program's manifest from RT_MANIFEST 1; what it asks for decides how the
// stub is run: as the user who started it, without compatibility shims, with themed controls.
TEST_F(Stub, ManifestAsksForTheInvokersRightsEveryWindowsFromVistaAndCommonControls6) {
  Bytes resource = Resource(24, 1);
  ASSERT_FALSE(resource.empty());
  std::string manifest(resource.begin(), resource.end());
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"run as invoker", "<requestedExecutionLevel level=\"asInvoker\"/>"},
      {"Vista", "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>"},
      {"7", "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"},
      {"8", "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"},
      {"8.1", "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"},
      {"10 and 11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"},
      {"common controls 6",
       "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"*\" "
       "publicKeyToken=\"6595b64144ccf1df\""},
      {"system DPI aware",
       "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"},
  };
  for (const Case& c : cases) EXPECT_NE(manifest.find(c.text), std::string::npos) << c.what;
  EXPECT_EQ(manifest.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  // One well-formed document: python's XML parser reads it whole.
  harness::ScratchDir dir;
  dir.Write("stub.manifest", resource);
  std::string check = "/usr/bin/python3 -c 'import sys,xml.dom.minidom as m; m.parse(sys.argv[1])' " +
                      dir.path() + "/stub.manifest 2>&1";
  EXPECT_EQ(harness::CommandOutput(check), "");
}

}  // namespace
