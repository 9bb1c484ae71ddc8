// A package streamed into its file must be, byte for byte, the package built whole in memory:
// whatever the stub's layout, the archive's size and the resources around it.
#include "pack/package_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "pack/archive_writer.h"
#include "pack/encoder/encode.h"
#include "pack/installer_texts.h"
#include "pack/package_writer.h"
#include "tests/support/generated_bytes.h"
#include "tests/support/harness.h"
#include "tests/support/resources_last.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::optional<Bytes> Program(const std::string& name) {
  std::string path = std::string(SFX_WINDOWS_BIN_DIR) + "/" + name + ".exe";
  if (!fs::exists(path)) return std::nullopt;
  return harness::ReadFileBytes(path);
}

// What BuildPackage does with any changes: the resources rewritten with the archive among
// them, zero bytes to an 8-byte end, the trailer, the image checksum of the whole file.
Bytes WholePackage(const Bytes& stub, const Bytes& archive, std::vector<pack::ResourceChange> changes) {
  changes.insert(changes.begin(), {pack::PayloadType, pack::PayloadId, archive});
  std::string error;
  Bytes image = pack::RewriteResources(stub, changes, &error);
  EXPECT_FALSE(image.empty()) << error;
  pack::PrepareForSigning(image);
  pack::AppendTrailer(image);
  pack::FillWholeFileChecksum(image);
  return image;
}

Bytes Streamed(const Bytes& stub, const Bytes& archive, const std::vector<pack::ResourceChange>& changes) {
  pack::MemoryOutput out;
  pack::PackageStream stream(out);
  std::string error;
  EXPECT_TRUE(stream.Start(stub, changes, &error)) << error;
  // In pieces, as the archive writer hands them over.
  for (size_t at = 0; at < archive.size(); at += 4099)
    stream.Append(archive.data() + at, std::min<size_t>(4099, archive.size() - at));
  uint64_t size = stream.Finish(&error);
  EXPECT_EQ(size, out.bytes.size()) << error;
  return out.bytes;
}

TEST(PackageStream, GivesThePackageBuiltInMemory) {
  auto stub = Program("sfxstub");
  ASSERT_TRUE(stub) << "build the Windows configuration (make windows)";
  struct Layout {
    const char* what;
    std::optional<Bytes> image;
  } layouts[] = {
      {"the stub", stub},
      {"the stub with .rsrc last", fixture::WithResourcesLast(*stub)},
      {"resources before .reloc", Program("resource_probe")},
      {"resources last", Program("resource_probe_last")},
      {"no resources", Program("resource_probe_bare")},
  };
  pack::VersionInfo version;
  version.product = "Pelox";
  std::string error;
  version.version = pack::ParseVersion("1.52", &error);
  struct Changes {
    const char* what;
    std::vector<pack::ResourceChange> changes;
  } around[] = {
      {"none", {}},
      {"a version resource", {{16, 1, pack::BuildVersionResource(version)}}},
      // The installer's texts lie after the archive (4444/2 after 4444/1).
      {"the installer's texts",
       {{pack::PayloadType, pack::TextsId,
         pack::EncodeInstallerTexts({u"\u0414\u0430?", u"\U0001F4E6", u"ACME", 7})}}},
      // Types above 4444 come after the archive in the section: their addresses move with it.
      {"a resource after the archive",
       {{5000, 1, harness::RandomBytes(33, 1)}, {6000, 7, harness::RandomBytes(1, 2)}}},
  };
  for (auto& layout : layouts) {
    ASSERT_TRUE(layout.image && !layout.image->empty()) << layout.what;
    for (auto& c : around)
      for (size_t size : {0, 1, 7, 8, 4099, 100001}) {
        Bytes archive = harness::RandomBytes(size, uint32_t(size));
        EXPECT_TRUE(Streamed(*layout.image, archive, c.changes) ==
                    WholePackage(*layout.image, archive, c.changes))
            << layout.what << ", " << c.what << ", archive of " << size << " bytes";
      }
  }
}

// The archive writer takes back an entry that does not shrink and rewrites each header: the
// file must end up with what the writer left, not with what it wrote first.
TEST(PackageStream, HoldsWhatTheArchiveWriterLeaves) {
  auto stub = Program("sfxstub");
  ASSERT_TRUE(stub);
  Bytes compressible = harness::MixedBytes(encoder::kSegmentBytes + 70000, 3);
  Bytes turnsRandom = harness::MixedBytes(encoder::kSegmentBytes, 4);  // compressed, the noise after it too
  Bytes noise = harness::RandomBytes(encoder::kSegmentBytes + 5000, 5);
  turnsRandom.insert(turnsRandom.end(), noise.begin(), noise.end());
  std::vector<pack::SourceFile> files = {{"A.DAT", compressible, 0x5A210000},
                                         {"B.BIN", turnsRandom, 0x5A210000},
                                         {"C.BIN", noise, 0x5A210000},  // taken back and stored
                                         {"EMPTY", {}, 0x5A210000},
                                         {"SETUP.EXE", harness::MixedBytes(3000, 6), 0x5A210000}};
  pack::Branding branding;
  branding.version.product = "Pelox";
  branding.question = u"Install Pelox?";
  branding.caption = u"Pelox \u30A4\u30F3\u30B9\u30C8\u30FC\u30E9";  // dialog 1 rewritten too
  branding.workDir = u"PELOX";
  for (int method : {0, 3}) {
    Bytes archive = pack::WriteArchive(files, method, "PACKAGE.ARJ", 0x5A210000, nullptr, 1);
    std::string error;
    Bytes expected = pack::BuildPackage(*stub, archive, uint32_t(files.size()), &error, branding);
    ASSERT_FALSE(expected.empty()) << error;
    auto changes = pack::PackageChanges(*stub, branding, uint32_t(files.size()), &error);
    ASSERT_TRUE(changes) << error;
    for (int jobs : {1, 2, 7}) {
      pack::MemoryOutput out;
      pack::PackageStream stream(out);
      ASSERT_TRUE(stream.Start(*stub, *changes, &error)) << error;
      pack::WriteArchive(files, method, "PACKAGE.ARJ", 0x5A210000, nullptr, jobs, stream);
      EXPECT_EQ(stream.Size(), archive.size());
      ASSERT_NE(stream.Finish(&error), 0u) << error;
      EXPECT_TRUE(out.bytes == expected) << "method " << method << ", " << jobs << " jobs";
    }
  }
}

// Writes nothing and reads zeros: a package's worth of archive without holding it.
class NoOutput : public pack::PackageOutput {
 public:
  void WriteAt(uint64_t, const uint8_t*, size_t) override {}
  void ReadAt(uint64_t, uint8_t* bytes, size_t n) override { std::fill(bytes, bytes + n, uint8_t(0)); }
  void SetLength(uint64_t) override {}
};

TEST(PackageStream, RefusesAPackageOf2GiBOrMore) {
  auto stub = Program("sfxstub");
  ASSERT_TRUE(stub);
  Bytes mebibyte(size_t(1) << 20);
  for (uint64_t archive : {(uint64_t(2048) << 20) - 65536, uint64_t(2048) << 20}) {
    NoOutput out;
    pack::PackageStream stream(out);
    std::string error;
    ASSERT_TRUE(stream.Start(*stub, {}, &error)) << error;
    while (stream.Size() < archive)
      stream.Append(mebibyte.data(), size_t(std::min<uint64_t>(mebibyte.size(), archive - stream.Size())));
    EXPECT_EQ(stream.Finish(&error), 0u);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
  }
}

TEST(PackageStream, RefusesAStubItCannotExtendBeforeAnythingIsWritten) {
  auto stub = Program("sfxstub");
  ASSERT_TRUE(stub);
  Bytes withOverlay = *stub;
  withOverlay.push_back(1);
  pack::MemoryOutput out;
  pack::PackageStream stream(out);
  std::string error;
  EXPECT_FALSE(stream.Start(withOverlay, {}, &error));
  EXPECT_NE(error.find("after its last section"), std::string::npos) << error;
  EXPECT_TRUE(out.bytes.empty());
}

// With .rsrc last the stub's resource section is rebuilt where it was: a package is the stub,
// the archive, and little more than the archive's place in the resource tree.
TEST(PackageStream, WithResourcesLastAPackageIsAtMost1KiBMoreThanStubAndArchive) {
  auto stub = Program("sfxstub");
  ASSERT_TRUE(stub);
  Bytes last = fixture::WithResourcesLast(*stub);
  ASSERT_FALSE(last.empty());
  for (size_t size : {0, 1, 511, 512, 100000}) {
    Bytes package = Streamed(last, harness::RandomBytes(size, 9), {});
    EXPECT_LE(package.size(), last.size() + size + 1024) << size << " bytes of archive";
    EXPECT_EQ(package.size() % 8, 0u);
  }
}

}  // namespace
