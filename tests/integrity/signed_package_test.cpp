// Packages signed here with osslsigncode and a throw-away self-signed certificate, checked by
// sfx with the installer's own check.
#include "integrity/signed_package.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/state.h"
#include "integrity/image_checksum.h"
#include "integrity/package_check.h"
#include "integrity/trailer_sum.h"
#include "pack/package_writer.h"
#include "pack/pe_resource_writer.h"
#include "tests/support/harness.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using harness::Quote;
using harness::RunTool;
using Bytes = std::vector<uint8_t>;

uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
         uint32_t(b.at(at + 3)) << 24;
}

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
}

// ---- A package signed by hand: the headers a signer reads and writes, and nothing else ----

constexpr size_t Pe = 0x80, Optional = Pe + 24, ChecksumField = Optional + 64, SecurityEntry = Optional + 128,
                 SectionTable = Optional + 224;

// The trailer the check expects after `covered` bytes of `b`: the sums with the security entry
// zero and the checksum field holding the checksum of those bytes.
void Seal(Bytes& b, size_t covered) {
  Bytes packed(b.begin(), b.begin() + std::ptrdiff_t(covered));
  Set32(packed, SecurityEntry, 0);
  Set32(packed, SecurityEntry + 4, 0);
  Set32(packed, ChecksumField, 0);
  Set32(packed, ChecksumField, ImageChecksum(packed.data(), uint32_t(covered)));
  uint32_t words[2];
  ComputeTrailerWords(packed.data(), uint32_t(covered), words);
  if (b.size() < covered + 8) b.resize(covered + 8);
  Set32(b, covered, words[0]);
  Set32(b, covered + 4, words[1]);
}

// An unsigned package as the builder leaves it: PE32 headers with 16 data directories and one
// section (headers 0x200 bytes, raw data 0x200 to 0x1000), noise, the trailer; 8-byte aligned.
// Its checksum field holds the whole file's checksum, as the builder writes it after the
// trailer.
Bytes PackedByHand() {
  Bytes b(4096);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 151 + (i >> 6));
  std::fill(b.begin(), b.begin() + 0x200, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Set32(b, 0x3C, Pe);
  Set32(b, Pe, 0x00004550);
  b[Pe + 4] = 0x4C;
  b[Pe + 5] = 0x01;
  b[Pe + 6] = 1;     // sections
  b[Pe + 20] = 224;  // optional header size
  b[Optional] = 0x0B;
  b[Optional + 1] = 0x01;
  Set32(b, Optional + 60, 0x200);  // size of the headers
  b[Optional + 92] = 16;           // data directories
  std::copy_n(".rsrc", 5, b.begin() + SectionTable);
  Set32(b, SectionTable + 16, 0xE00);  // raw size
  Set32(b, SectionTable + 20, 0x200);  // raw offset
  Seal(b, b.size());
  Set32(b, ChecksumField, ImageChecksum(b.data(), uint32_t(b.size())));
  return b;
}

// What a signer does: a table behind the package, the entry pointing at it, a new checksum.
Bytes SignedByHand(const Bytes& packed, size_t tableLength = 24) {
  Bytes b = packed;
  Set32(b, SecurityEntry, uint32_t(b.size()));
  Set32(b, SecurityEntry + 4, uint32_t(tableLength));
  for (size_t i = 0; i < tableLength; ++i) b.push_back(uint8_t(0xA0 + i));
  Set32(b, ChecksumField, 0x12345678);
  return b;
}

class HandSigned : public testing::Test {
 protected:
  void SetUp() override { harness::Install(); }
  // The installer's check, whole: -1 when it cannot start, else 1 passed, 0 failed.
  int Check(const Bytes& file) {
    dir_.Write("PACKAGE.EXE", file);
    PackageFile = CreateFileA((dir_.path() + "/PACKAGE.EXE").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    int32_t slice = StartPackageCheck(50);
    if (!slice) {
      CloseHandle(PackageFile);
      return -1;
    }
    while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
    return FinishPackageCheck() ? 1 : 0;
  }
  harness::ScratchDir dir_;
};

TEST_F(HandSigned, TheCheckSeesThePackageAsPacked) {
  const Bytes packed = PackedByHand(), signed_ = SignedByHand(packed);
  auto with = [](Bytes b, size_t at, uint8_t flip) {
    b.at(at) ^= flip;
    return b;
  };
  auto entry = [&](uint32_t offset, uint32_t length) {
    Bytes b = signed_;
    Set32(b, SecurityEntry, offset);
    Set32(b, SecurityEntry + 4, length);
    return b;
  };
  auto with32 = [](Bytes b, size_t at32, uint32_t v) {
    Set32(b, at32, v);
    // Sealed again over the package as packed, so that only the rule can refuse it.
    size_t table = U32(b, SecurityEntry);
    if (table && table <= b.size()) Seal(b, table - 8);
    return b;
  };
  auto forged = [&](uint32_t tableAt) {
    Bytes b = signed_;
    Set32(b, SecurityEntry, tableAt);
    Set32(b, SecurityEntry + 4, uint32_t(b.size() - tableAt));
    Seal(b, tableAt - 8);
    return b;
  };
  Bytes pe32plus = signed_;
  pe32plus[Optional + 1] = 0x02;  // PE32+: its entry lies elsewhere, so this one is no table
  Bytes appended = signed_;
  appended.push_back(0);
  struct Case {
    const char* what;
    Bytes file;
    int verdict;
  };
  const uint32_t at = uint32_t(packed.size());
  const Case cases[] = {
      {"unsigned", packed, 1},
      {"signed", signed_, 1},
      {"a bigger table", SignedByHand(packed, 4000), 1},
      {"checksum field changed", with(signed_, ChecksumField + 2, 0x40), 1},
      {"table byte changed", with(signed_, signed_.size() - 3, 0x40), 1},
      {"header byte changed", with(signed_, Pe + 6, 0x01), 0},
      {"covered byte changed", with(signed_, 3000, 0x01), 0},
      {"trailer byte changed", with(signed_, at - 5, 0x01), 0},
      {"unsigned, checksum field changed", with(packed, ChecksumField, 0x01), 1},
      {"byte after the table", appended, -1},
      {"table off 8 bytes", entry(at + 4, 20), -1},
      {"table length short of the end", entry(at, 16), -1},
      {"table length zero", entry(at, 0), -1},
      {"table over the headers", entry(0x80, uint32_t(signed_.size() - 0x80)), -1},
      {"table said to start 8 bytes later", entry(at + 8, 16), 0},
      {"table past the end", entry(uint32_t(signed_.size()) + 8, 16), -1},
      {"offset only", entry(at, 0), -1},
      {"PE32+ headers", pe32plus, 0},
      // A table declared to start inside the image, a trailer forged in front of it that
      // matches the bytes before: the rest of the image, the payload among it, would be
      // covered by nothing.
      {"table forged in the headers' padding", forged(0x1C0), -1},
      {"table forged at the start of the section", forged(0x208), -1},
      {"table forged in the middle of the section", forged(0x800), -1},
      {"table forged over the section's last 8 bytes", forged(0x1000), -1},
      {"section raw data reaching past the table",
       with32(signed_, SectionTable + 16, uint32_t(signed_.size())), -1},
      {"section end beyond 32 bits", with32(signed_, SectionTable + 20, 0xFFFFF000u), -1},
      {"headers said to reach past the table", with32(signed_, Optional + 60, at + 8), -1},
      {"section table past the headers read", with32(signed_, Pe + 6, 0xFFFF), -1},
      {"a section without raw data anywhere",
       with32(with32(signed_, SectionTable + 16, 0), SectionTable + 20, 0xFFFFFF00u), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Check(c.file), c.verdict);
  }
  Check(signed_);
  EXPECT_EQ(CertificateTableOffset, at);
  EXPECT_EQ(CertificateTableSize, 24u);
  EXPECT_EQ(CoveredLength, int32_t(at - 8));
  Check(packed);
  EXPECT_EQ(CertificateTableOffset, 0u);
  EXPECT_EQ(CertificateTableSize, 0u);
}

// The builder's and the check's image checksum are one routine; here it is held against
// values worked by hand: words with end-around carry, an odd last byte, the length added.
TEST(ImageChecksum, WordsWithCarryThenTheLength) {
  struct Case {
    Bytes bytes;
    uint32_t sum;
  };
  const Case cases[] = {
      {{}, 0},
      {{0x01}, 0x0001 + 1},
      {{0x01, 0x02}, 0x0201 + 2},
      {{0xFF, 0xFF, 0x02, 0x00}, 0x0002 + 4},        // 0xFFFF + 2 = 0x10001, carried round: 0x0002
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0x0001 + 5},  // 0x1FFFE gives 0xFFFF; with 1, 0x0001
  };
  for (const Case& c : cases) EXPECT_EQ(ImageChecksum(c.bytes.data(), uint32_t(c.bytes.size())), c.sum);
}

// ---- Packages signed by osslsigncode ----

class SignedPackage : public testing::Test {
 protected:
  void SetUp() override {
    if (!Shell("command -v osslsigncode"))
      GTEST_SKIP() << "osslsigncode is not installed (scripts/install-deps.sh installs it)";
    std::string stub = std::string(SFX_WINDOWS_BIN_DIR) + "/sfxstub.exe";
    ASSERT_TRUE(fs::exists(stub)) << stub << " is missing: build the Windows side first (make windows)";
    std::string src = dir_.path() + "/src";
    fs::create_directory(src);
    Bytes setup(40000);
    for (size_t i = 0; i < setup.size(); ++i) setup[i] = uint8_t(i * 7 + (i >> 5));
    harness::ScratchDir::WriteFile(src + "/SETUP.EXE", harness::WindowsProgram(setup));
    harness::ScratchDir::WriteFile(src + "/README.TXT", Bytes(3000, 'r'));
    unsigned_ = dir_.path() + "/PACKAGE.EXE";
    auto r =
        RunTool("pack " + Quote(src) + " -o " + Quote(unsigned_) + " --stub " + Quote(stub) + " --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Throw-away -keyout " +
                      Quote(dir_.path() + "/key.pem") + " -out " + Quote(dir_.path() + "/cert.pem")));
  }

  // Signs `in` into `out` as a publisher would; `extra` adds osslsigncode options.
  std::string Sign(const std::string& in, const std::string& name, const std::string& extra = "") {
    std::string out = dir_.path() + "/" + name;
    EXPECT_TRUE(Shell("osslsigncode sign -certs " + Quote(dir_.path() + "/cert.pem") + " -key " +
                      Quote(dir_.path() + "/key.pem") + " -n Pelox -h sha256 " + extra + " -in " + Quote(in) +
                      " -out " + Quote(out)))
        << name;
    return out;
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    dir_.Write(name, bytes);
    return dir_.path() + "/" + name;
  }

  harness::ScratchDir dir_;
  std::string unsigned_;
};

TEST_F(SignedPackage, PassesCheckTestAndExtractAsPacked) {
  std::string signed_ = Sign(unsigned_, "SIGNED.EXE");
  Bytes before = harness::ReadFileBytes(unsigned_), after = harness::ReadFileBytes(signed_);
  // No signer padding: the package as packed is the start of the signed file.
  size_t pe = U32(before, 0x3C), entry = pe + 24 + 128;
  ASSERT_EQ(U32(after, entry), before.size());
  ASSERT_EQ(U32(after, entry) + U32(after, entry + 4), after.size());

  auto c = RunTool("check " + Quote(signed_));
  EXPECT_EQ(c.exitCode, 0) << c.out << c.err;
  EXPECT_NE(c.out.find("integrity: passed"), std::string::npos) << c.out;
  EXPECT_NE(
      c.out.find("signed          yes: a certificate table of " + std::to_string(U32(after, entry + 4)) +
                 " bytes at offset " + std::to_string(before.size()) + "; the trailer does not cover it"),
      std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("covered bytes   " + std::to_string(before.size() - 8)), std::string::npos) << c.out;

  auto t = RunTool("test " + Quote(signed_));
  EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
  auto x = RunTool("extract " + Quote(signed_) + " -C " + Quote(dir_.path() + "/out"));
  EXPECT_EQ(x.exitCode, 0) << x.out << x.err;
  EXPECT_EQ(harness::ReadFileBytes(dir_.path() + "/out/SETUP.EXE"),
            harness::ReadFileBytes(dir_.path() + "/src/SETUP.EXE"));

  auto u = RunTool("check " + Quote(unsigned_));
  EXPECT_EQ(u.exitCode, 0) << u.out << u.err;
  EXPECT_NE(u.out.find("signed          no"), std::string::npos) << u.out;
}

// The installer's own routine, as the stub runs it, on the signed file.
TEST_F(SignedPackage, InstallersCheckPassesAndSeesThePackageAsPacked) {
  harness::Install();
  std::string signed_ = Sign(unsigned_, "SIGNED.EXE");
  PackageFile = CreateFileA(signed_.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(PackageFile, INVALID_HANDLE_VALUE);
  int32_t slice = StartPackageCheck(50);
  ASSERT_GT(slice, 0);
  Bytes packed = harness::ReadFileBytes(unsigned_);
  EXPECT_EQ(CoveredLength, int32_t(packed.size() - 8));
  while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
  EXPECT_TRUE(FinishPackageCheck());
  // The sums are those of the unsigned package's covered bytes, checksum field and all.
  EXPECT_EQ(PackageChecksum[0], U32(packed, packed.size() - 8));
  EXPECT_EQ(PackageChecksum[1] ^ PackageChecksum[0], U32(packed, packed.size() - 4));
}

TEST_F(SignedPackage, AByteChangedOutsideTheCertificateTableIsRefused) {
  std::string signed_ = Sign(unsigned_, "SIGNED.EXE");
  const Bytes good = harness::ReadFileBytes(signed_);
  size_t pe = U32(good, 0x3C), optional = pe + 24, entry = optional + 128;
  size_t table = U32(good, entry), text = U32(good, optional + 60);
  struct Case {
    const char* where;
    size_t at;
  };
  const Case cases[] = {
      {"DOS header", 2},
      {"PE header offset", 0x3C},
      {"machine", pe + 4},
      {"entry point", optional + 16},
      {"resource directory entry", optional + 96 + 16},
      {"security entry: offset", entry + 1},
      {"security entry: size", entry + 4},
      {"first section", text + 100},
      {"middle of the package", table / 2},
      {"last byte before the trailer", table - 9},
      {"trailer, first byte", table - 8},
      {"trailer, last byte", table - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Bytes bad = good;
    bad[c.at] ^= 0x04;
    auto r = RunTool("check " + Quote(Write("BAD.EXE", bad)));
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("FAILED"), std::string::npos) << r.out << r.err;
    auto t = RunTool("test " + Quote(dir_.path() + "/BAD.EXE"));
    EXPECT_EQ(t.exitCode, 1) << t.out << t.err;
  }
}

// Not ours to judge: the signature covers its own table, and Windows ignores a program's
// checksum field, which every signer rewrites.
TEST_F(SignedPackage, TheSignersOwnBytesAreNotTheTrailers) {
  std::string signed_ = Sign(unsigned_, "SIGNED.EXE");
  const Bytes good = harness::ReadFileBytes(signed_);
  size_t optional = U32(good, 0x3C) + 24, table = U32(good, optional + 128);
  for (size_t at : {optional + 64, table + 20, good.size() - 1}) {
    SCOPED_TRACE(at);
    Bytes changed = good;
    changed[at] ^= 0x04;
    auto r = RunTool("check " + Quote(Write("CHANGED.EXE", changed)));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
}

TEST_F(SignedPackage, ReSignedAndNestedSignaturesStayValid) {
  std::string once = Sign(unsigned_, "ONCE.EXE");
  std::string resigned = Sign(once, "RESIGNED.EXE");
  std::string nested = Sign(once, "NESTED.EXE", "-nest -h sha1");
  std::string twice = Sign(nested, "NESTED2.EXE", "-nest");
  for (const std::string& path : {resigned, nested, twice}) {
    SCOPED_TRACE(path);
    auto r = RunTool("check " + Quote(path));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("signed          yes"), std::string::npos) << r.out;
    auto t = RunTool("test " + Quote(path));
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
  }
  // A nested signature makes the table bigger, behind the same package.
  Bytes a = harness::ReadFileBytes(once), b = harness::ReadFileBytes(twice);
  size_t entry = U32(a, 0x3C) + 24 + 128;
  EXPECT_EQ(U32(a, entry), U32(b, entry));
  EXPECT_LT(U32(a, entry + 4), U32(b, entry + 4));
}

TEST_F(SignedPackage, ATableThatDoesNotEndTheFileIsRefused) {
  std::string signed_ = Sign(unsigned_, "SIGNED.EXE");
  const Bytes good = harness::ReadFileBytes(signed_);
  size_t entry = U32(good, 0x3C) + 24 + 128;
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes appended = good, shortened = good, unaligned = good;
  appended.insert(appended.end(), 8, 0);
  shortened.resize(shortened.size() - 8);
  // The table said to start 4 bytes later and to be 4 bytes shorter: it still ends the file.
  for (int i = 0; i < 4; ++i) unaligned[entry + size_t(i)] = uint8_t((U32(good, entry) + 4) >> (8 * i));
  for (int i = 0; i < 4; ++i)
    unaligned[entry + 4 + size_t(i)] = uint8_t((U32(good, entry + 4) - 4) >> (8 * i));
  for (const Case& c : {Case{"data after the table", appended}, Case{"table cut short", shortened},
                        Case{"table off an 8-byte boundary", unaligned}}) {
    SCOPED_TRACE(c.what);
    auto r = RunTool("check " + Quote(Write("ODD.EXE", c.file)));
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("names a certificate table"), std::string::npos) << r.out << r.err;
  }
}

// What packing adds for signers: an 8-byte end, no security entry, and a checksum field that
// is valid for the file as written, trailer included (signers and scanners check it), while
// the trailer's sums took the field as zero. So the field, which every signer rewrites, is the
// one byte range of an unsigned package the check does not cover; every other byte still is.
TEST_F(SignedPackage, UnsignedPackageCarriesAValidChecksumForTheWholeFile) {
  Bytes package = harness::ReadFileBytes(unsigned_);
  EXPECT_EQ(package.size() % 8, 0u);
  size_t optional = U32(package, 0x3C) + 24;
  EXPECT_EQ(U32(package, optional + 64), pack::PeChecksum(package, optional + 64));
  EXPECT_EQ(U32(package, optional + 128), 0u);
  EXPECT_EQ(U32(package, optional + 132), 0u);
  // The trailer took the field as zero: zeroed, sealed and filled again, it is the same file.
  Bytes rebuilt(package.begin(), package.end() - 8);
  for (int i = 0; i < 4; ++i) rebuilt[optional + 64 + size_t(i)] = 0;
  pack::AppendTrailer(rebuilt);
  pack::FillWholeFileChecksum(rebuilt);
  EXPECT_EQ(rebuilt, package);

  Bytes field = package;
  field[optional + 64] ^= 1;
  auto r = RunTool("check " + Quote(Write("FIELD.EXE", field)));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  Bytes next = package;
  next[optional + 68] ^= 1;
  r = RunTool("check " + Quote(Write("NEXT.EXE", next)));
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
}

// A package made before the field held the whole file's checksum (it held the covered bytes'
// one, summed as it stood) passes the tool's check too: the tool reads packages of every layout.
TEST_F(SignedPackage, PackagesOfTheEarlierLayoutStillPass) {
  Bytes package = harness::ReadFileBytes(unsigned_);
  size_t optional = U32(package, 0x3C) + 24;
  Bytes earlier(package.begin(), package.end() - 8);
  uint32_t coveredSum = pack::PeChecksum(earlier, optional + 64);
  for (int i = 0; i < 4; ++i) earlier[optional + 64 + size_t(i)] = uint8_t(coveredSum >> (8 * i));
  pack::AppendTrailer(earlier);
  auto r = RunTool("check " + Quote(Write("EARLIER.EXE", earlier)));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // An earlier package whose field held something else, summed as it stood.
  Bytes other(package.begin(), package.end() - 8);
  for (int i = 0; i < 4; ++i) other[optional + 64 + size_t(i)] = uint8_t(0x5A + i);
  pack::AppendTrailer(other);
  r = RunTool("check " + Quote(Write("OTHER.EXE", other)));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
