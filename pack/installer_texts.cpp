#include "pack/installer_texts.h"

namespace pack {

InstallerTexts DefaultInstallerTexts() {
  // The installer's Windows-1252 text, read into Unicode: every byte above 0x7F in it lies in
  // the Latin-1 range, whose code points are the byte values.
  return {
      u"Du \u00E4r p\u00E5 v\u00E4g att installera Pelox 1.52, Kvorlan f\u00F6r Windows,\n"
      u"svensk standardversion.\n\nVill du forts\u00E4tta?",
      u"Brantor Self-Extractor", u"PELOX$", 0};
}

std::vector<uint8_t> EncodeInstallerTexts(const InstallerTexts& texts) {
  std::vector<uint8_t> out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(texts.entryCount >> shift));
  for (const std::u16string* text : {&texts.question, &texts.caption, &texts.workDir}) {
    for (char16_t unit : *text) {
      out.push_back(uint8_t(unit));
      out.push_back(uint8_t(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

std::optional<InstallerTexts> DecodeInstallerTexts(const uint8_t* bytes, size_t size) {
  // The count and three ended texts, all in whole units.
  if (size < 4 + 3 * 2 || size % 2 != 0) return std::nullopt;
  InstallerTexts texts;
  texts.entryCount =
      uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  size_t at = 4;
  for (std::u16string* text : {&texts.question, &texts.caption, &texts.workDir}) {
    for (;;) {
      if (at + 2 > size) return std::nullopt;  // the text does not end inside the resource
      char16_t unit = char16_t(bytes[at] | bytes[at + 1] << 8);
      at += 2;
      if (unit == 0) break;
      text->push_back(unit);
    }
  }
  if (at != size) return std::nullopt;
  return texts;
}

}  // namespace pack
