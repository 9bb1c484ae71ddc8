// A package: the stub with the archive as its resource 4444/1 and the installer's texts as
// 4444/2, then the integrity trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/icon_resource.h"
#include "pack/pe_resource_writer.h"
#include "pack/version_resource.h"

namespace pack {

// What a publisher puts on the package besides the files: unset parts keep the stub's own
// resources and the installer's default texts (DefaultInstallerTexts).
struct Branding {
  VersionInfo version;
  std::optional<IconFile> icon;
  // The installer's question, its caption (the progress dialog's too) and its work
  // directory's name in %TEMP%, as installer_text_rules accepts them.
  std::optional<std::u16string> question, caption, workDir;
};

// The resources a package's stub gets besides the archive: the installer's texts for an
// archive of `entryCount` entries (always: the installer reads them), and what the branding
// replaces. Nullopt, with the reason in *error, when the stub cannot take them: a caption
// for a dialog 1 that cannot be read strictly.
std::optional<std::vector<ResourceChange>> PackageChanges(const std::vector<uint8_t>& stub,
                                                          const Branding& branding, uint32_t entryCount,
                                                          std::string* error);

// Returns the package bytes for an archive of `entryCount` entries, or an empty vector with
// the reason in *error when the stub cannot take the resources.
std::vector<uint8_t> BuildPackage(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& archive,
                                  uint32_t entryCount, std::string* error, const Branding& branding = {});

// Pads a PE32 image that AddPayloadResource made so that image and trailer end on an 8-byte
// boundary, and zeroes its checksum field, which the trailer's sums and the check take as
// zero: a signer rewrites it, and FillWholeFileChecksum fills it once the trailer is there.
void PrepareForSigning(std::vector<uint8_t>& image);

// Appends the two trailer words computed over every byte already in `bytes`.
void AppendTrailer(std::vector<uint8_t>& bytes);

// Writes the image checksum of the whole package, trailer included, into its PE32 header, so
// that the file as written carries a valid one, as signers and scanners expect. The trailer's
// sums took the field as zero, as the check does.
void FillWholeFileChecksum(std::vector<uint8_t>& package);

}  // namespace pack
