// Arbitrary bytes as the publisher's icon file, as a version text, as the installer's texts
// resource, as the installer's question and as a dialog template: the icon reader stays inside
// the file and takes each byte at most once; a text it accepts builds a version resource whose
// length field is its length; a texts resource read is the one its texts encode to; a
// question accepted passes its own rules; a template whose caption is rewritten reads back
// with that caption and, given its own again, gives back its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/dialog_caption.h"
#include "pack/icon_resource.h"
#include "pack/installer_text_rules.h"
#include "pack/installer_texts.h"
#include "pack/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  if (auto icon = pack::ParseIconFile(bytes, &error)) {
    size_t total = 0;
    for (const auto& image : icon->images) {
      if (image.data.empty() || image.entry.size() != 12) std::abort();
      total += image.data.size();
    }
    if (total > size || icon->images.empty()) std::abort();
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }

  std::string text(data, data + size);
  error.clear();
  if (pack::CheckVersionText(text, &error)) {
    pack::VersionInfo info;
    info.product = text;
    std::vector<uint8_t> resource = pack::BuildVersionResource(info);
    if (resource.size() < 6 || size_t(resource[0] | resource[1] << 8) != resource.size()) std::abort();
  } else if (error.empty()) {
    std::abort();
  }

  if (auto texts = pack::DecodeInstallerTexts(data, size))
    if (pack::EncodeInstallerTexts(*texts) != bytes) std::abort();

  error.clear();
  if (auto question = pack::QuestionText(text, &error)) {
    if (!pack::QuestionProblem(*question).empty() || question->find(u'\0') != std::u16string::npos)
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }

  error.clear();
  const std::u16string caption = u"Acme \u0414 \U0001F4E6";
  if (auto rewritten = pack::WithDialogCaption(bytes, caption, &error)) {
    std::string why;
    auto read = pack::DialogCaption(*rewritten, &why);
    auto own = pack::DialogCaption(bytes, &why);
    if (!read || *read != caption || !own) std::abort();
    // Its own caption gives the very bytes; back from another, the same but for the zeros
    // that end a template on a 4-byte boundary, which the rewrite cannot tell were there.
    if (pack::WithDialogCaption(bytes, *own, &why) != bytes) std::abort();
    auto back = pack::WithDialogCaption(*rewritten, *own, &why);
    if (!back) std::abort();
    const std::vector<uint8_t>& shorter = back->size() < size ? *back : bytes;
    const std::vector<uint8_t>& longer = back->size() < size ? bytes : *back;
    if (!std::equal(shorter.begin(), shorter.end(), longer.begin()) || longer.size() - shorter.size() > 3 ||
        std::any_of(longer.begin() + std::ptrdiff_t(shorter.size()), longer.end(),
                    [](uint8_t b) { return b; }))
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
