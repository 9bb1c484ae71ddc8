// A package: the stub with the archive as its resource 4444/1, then the integrity trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/icon_resource.h"
#include "pack/pe_resource_writer.h"
#include "pack/version_resource.h"

namespace pack {

// What a publisher puts on the package besides the files: unset parts keep the stub's own.
struct Branding {
  VersionInfo version;
  std::optional<IconFile> icon;
};

// The resources a publisher's branding replaces in `stub`.
std::vector<ResourceChange> BrandingChanges(const std::vector<uint8_t>& stub, const Branding& branding);

// Returns the package bytes, or an empty vector with the reason in *error when the stub
// cannot take the resource.
std::vector<uint8_t> BuildPackage(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& archive,
                                  std::string* error, const Branding& branding = {});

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
