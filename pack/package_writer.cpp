#include "pack/package_writer.h"

#include "integrity/trailer_sum.h"
#include "pack/dialog_caption.h"
#include "pack/installer_texts.h"
#include "pack/pe_resource_writer.h"

namespace pack {

void AppendTrailer(std::vector<uint8_t>& bytes) {
  uint32_t words[2];
  ComputeTrailerWords(bytes.data(), uint32_t(bytes.size()), words);
  for (uint32_t w : words)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(w >> shift));
}

void PrepareForSigning(std::vector<uint8_t>& image) {
  // A signer pads the file to 8 bytes before its table; with nothing to pad, the trailer stays
  // the last thing before the table, where the installer's check looks for it. Zero bytes add
  // nothing to the trailer's sums.
  image.resize((image.size() + TrailerLength + 7) / 8 * 8 - TrailerLength, 0);
  // The signer rewrites the checksum, and the builder writes it last, over the whole file: the
  // trailer's sums, like the check, take the field as zero.
  size_t field =
      size_t(image[0x3C] | image[0x3D] << 8 | image[0x3E] << 16 | uint32_t(image[0x3F]) << 24) + 24 + 64;
  for (int i = 0; i < 4; ++i) image[field + size_t(i)] = 0;
}

void FillWholeFileChecksum(std::vector<uint8_t>& package) {
  size_t field =
      size_t(package[0x3C] | package[0x3D] << 8 | package[0x3E] << 16 | uint32_t(package[0x3F]) << 24) + 24 +
      64;
  uint32_t sum = PeChecksum(package, field);
  for (int i = 0; i < 4; ++i) package[field + size_t(i)] = uint8_t(sum >> (8 * i));
}

std::optional<std::vector<ResourceChange>> PackageChanges(const std::vector<uint8_t>& stub,
                                                          const Branding& branding, uint32_t entryCount,
                                                          std::string* error) {
  InstallerTexts texts = DefaultInstallerTexts();
  if (branding.question) texts.question = *branding.question;
  if (branding.caption) texts.caption = *branding.caption;
  if (branding.workDir) texts.workDir = *branding.workDir;
  texts.entryCount = entryCount;
  std::vector<ResourceChange> changes = {{PayloadType, TextsId, EncodeInstallerTexts(texts)}};
  if (branding.caption) {
    auto dialog = ReadResource(stub, DialogType, ProgressDialogId);
    std::string why = "the stub has no dialog 1";
    auto captioned = dialog ? WithDialogCaption(*dialog, *branding.caption, &why) : std::nullopt;
    if (!captioned) return *error = "its dialog 1 cannot take the caption: " + why, std::nullopt;
    changes.push_back({DialogType, ProgressDialogId, std::move(*captioned)});
  }
  if (!branding.version.empty())
    changes.push_back({16, 1, BuildVersionResource(branding.version)});  // RT_VERSION
  if (branding.icon) {
    std::vector<ResourceChange> icon = IconChanges(stub, *branding.icon);
    changes.insert(changes.end(), icon.begin(), icon.end());
  }
  return changes;
}

std::vector<uint8_t> BuildPackage(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& archive,
                                  uint32_t entryCount, std::string* error, const Branding& branding) {
  auto changes = PackageChanges(stub, branding, entryCount, error);
  if (!changes) return {};
  changes->insert(changes->begin(), {PayloadType, PayloadId, archive});
  std::vector<uint8_t> package = RewriteResources(stub, *changes, error);
  if (package.empty()) return package;
  // The checksum reads sizes as signed 32-bit numbers: a package must stay below 2 GiB.
  if (package.size() + TrailerLength > 0x7FFFFFFFu) {
    *error = "the package would be 2 GiB or larger";
    return {};
  }
  PrepareForSigning(package);
  AppendTrailer(package);
  FillWholeFileChecksum(package);
  return package;
}

}  // namespace pack
