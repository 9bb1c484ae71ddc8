// The publisher's texts as a built package carries them (resource 4444/2), for tests that
// give the installer a module of their own making.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

// The question a package shows without --prompt: the installer's Swedish text, its letters
// ä, å and ö as the Windows-1252 bytes read into Unicode.
inline const std::u16string& DefaultQuestion() {
  static const std::u16string text =
      u"Du \u00E4r p\u00E5 v\u00E4g att installera Pelox 1.52, Kvorlan f\u00F6r Windows,\nsvensk "
      u"standardversion.\n\nVill du forts\u00E4tta?";
  return text;
}

// The resource: the entry count, then the three texts, UTF-16LE, each ended by a zero unit.
inline std::vector<uint8_t> TextsResource(uint32_t entries, const std::u16string& question = DefaultQuestion(),
                                          const std::u16string& caption = u"Brantor Self-Extractor",
                                          const std::u16string& workDir = u"PELOX$") {
  std::vector<uint8_t> b;
  for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(entries >> s));
  for (const std::u16string* t : {&question, &caption, &workDir}) {
    for (char16_t c : *t) {
      b.push_back(uint8_t(c));
      b.push_back(uint8_t(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

}  // namespace fixture
