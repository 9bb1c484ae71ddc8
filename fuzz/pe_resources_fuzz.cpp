// Arbitrary bytes as a PE image: the stand-in's walk to a resource must stay inside the
// buffer and end, and whenever the package builder accepts the bytes as a stub, the image it
// writes must give back exactly the payload it put in, and the package streamed around the
// payload must be the package built whole, with and without the installer's texts and a
// caption for dialog 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/installer_texts.h"
#include "pack/package_stream.h"
#include "pack/package_writer.h"
#include "pack/pe_resource_writer.h"
#include "win32/pe_resources.h"

namespace {

// Reads every byte of a found resource, so that a span reaching outside the image shows.
uint32_t Touch(const std::vector<uint8_t>& image, const standin::PeResourceSpan& span) {
  if (span.offset > image.size() || span.size > image.size() - span.offset) std::abort();
  uint32_t sum = 0;
  for (uint32_t i = 0; i < span.size; ++i) sum += image[span.offset + i];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  standin::LooksLikePe(image);
  // The payload, the stub's dialog and icon group, and one pair the input chooses.
  uint16_t chosenType = size >= 4 ? uint16_t(data[size - 4] | data[size - 3] << 8) : 3;
  uint16_t chosenId = size >= 4 ? uint16_t(data[size - 2] | data[size - 1] << 8) : 1;
  const uint16_t lookups[][2] = {{4444, 1}, {5, 1}, {14, 1}, {chosenType, chosenId}};
  volatile uint32_t sink = 0;
  for (const auto& [type, id] : lookups) {
    standin::PeResourceSpan span{};
    if (standin::FindPeResource(image, type, id, &span)) sink = sink + Touch(image, span);
  }

  const std::vector<uint8_t> payload = {0x60, 0xEA, 'f', 'u', 'z', 'z', 0, 1, 2, 3, 0xFF};
  std::string error;
  std::vector<uint8_t> written = pack::AddPayloadResource(image, payload, &error);
  if (written.empty()) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  standin::PeResourceSpan span{};
  if (!standin::FindPeResource(written, 4444, 1, &span)) std::abort();
  Touch(written, span);
  if (std::vector<uint8_t>(written.begin() + span.offset, written.begin() + span.offset + span.size) !=
      payload)
    std::abort();

  pack::PrepareForSigning(written);
  pack::AppendTrailer(written);
  pack::FillWholeFileChecksum(written);
  auto streamed = [&](const std::vector<pack::ResourceChange>& changes) {
    pack::MemoryOutput out;
    pack::PackageStream stream(out);
    if (!stream.Start(image, changes, &error)) std::abort();
    stream.Append(payload.data(), payload.size());
    if (stream.Finish(&error) != out.bytes.size()) std::abort();
    return out.bytes;
  };
  if (streamed({}) != written) std::abort();

  // A caption where the image has a dialog 1 that takes one, the texts always.
  pack::Branding branding;
  branding.question = u"Install?\n\u0414\u0430";
  branding.caption = u"Acme \U0001F4E6";
  auto changes = pack::PackageChanges(image, branding, 3, &error);
  if (!changes) {
    if (error.empty()) std::abort();
    branding.caption.reset();
    changes = pack::PackageChanges(image, branding, 3, &error);
    if (!changes) std::abort();  // the texts alone fit every stub
  }
  std::vector<uint8_t> whole = pack::BuildPackage(image, payload, 3, &error, branding);
  if (whole.empty() || streamed(*changes) != whole) std::abort();
  if (!standin::FindPeResource(whole, 4444, 2, &span)) std::abort();
  Touch(whole, span);
  if (!pack::DecodeInstallerTexts(whole.data() + span.offset, span.size)) std::abort();
  return 0;
}
