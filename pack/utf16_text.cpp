/*
 * Converts between UTF-8 and UTF-16, byte by byte with no library help, and words the length
 * refusal. UTF-8 input is checked strictly and refused whole on any bad sequence. UTF-16 output
 * never fails: lone surrogates are replaced.
 */
#include "pack/utf16_text.h"

#include <cstdint>

namespace pack {

std::optional<std::u16string> Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    uint8_t c = uint8_t(text[i]);
    // Continuation bytes the lead announces: 0xE2 gives 2; a stray continuation byte or a lead
    // past 0xF7 gives -1.
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || i + size_t(more) >= text.size()) return std::nullopt;
    // Keeps only the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // continuation bytes.
    uint32_t cp = more == 0 ? c : c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      uint8_t t = uint8_t(text[i + size_t(k)]);
      if ((t & 0xC0) != 0x80) return std::nullopt;
      cp = cp << 6 | (t & 0x3F);
    }
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms: C0 80 decodes to 0, below least[1] = 0x80.
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after subtracting 0x10000, giving the pair D83D DE00.
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += size_t(more) + 1;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string TooManyUnits(size_t units, size_t limit) {
  return "is " + std::to_string(units) + " UTF-16 units long, more than the " + std::to_string(limit) +
         " allowed (most characters take one unit; one outside the Basic Multilingual Plane, such as an "
         "emoji, takes two)";
}

}  // namespace pack
