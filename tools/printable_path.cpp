/*
 * Turns byte strings into text for the terminal. Printable ASCII and well-formed UTF-8, other than
 * C1 controls, pass through, and every other byte becomes a \xNN escape. PrintableSequence does
 * the UTF-8 check both for PrintablePath and for ShownValue's character count.
 */
#include "tools/printable_path.h"

#include <cstdio>

#include "pack/utf16_text.h"

namespace tool {

namespace {

// The length of the valid UTF-8 sequence at `at` that encodes a character outside the C1
// controls, or 0.
size_t PrintableSequence(const std::string& s, size_t at) {
  auto byte = [&](size_t i) { return i < s.size() ? (unsigned char)s[i] : 0u; };
  auto tail = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
  unsigned c = byte(at);
  // Lead bytes C0 and C1 would be overlong, so the range leaves them out. C2 followed by 80 to 9F
  // encodes a C1 control, so C2 85 gives 0 and both bytes are escaped.
  if (c >= 0xC2 && c <= 0xDF) return tail(at + 1) && !(c == 0xC2 && byte(at + 1) < 0xA0) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned lowest = c == 0xE0 ? 0xA0 : 0x80,
             highest = c == 0xED ? 0x9F : 0xBF;  // no overlongs, no surrogates
    return byte(at + 1) >= lowest && byte(at + 1) <= highest && tail(at + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned lowest = c == 0xF0 ? 0x90 : 0x80, highest = c == 0xF4 ? 0x8F : 0xBF;
    // The bounds after a lead byte of F4 keep the value at or below U+10FFFF. byte() returns 0
    // past the end, so a sequence that is cut short fails the tail test.
    return byte(at + 1) >= lowest && byte(at + 1) <= highest && tail(at + 2) && tail(at + 3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string PrintablePath(const std::string& name) {
  std::string out;
  for (size_t at = 0; at < name.size();) {
    unsigned char c = (unsigned char)name[at];
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++at;
    } else if (size_t n = c >= 0x80 ? PrintableSequence(name, at) : 0) {
      out.append(name, at, n);
      at += n;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      ++at;
    }
  }
  return out;
}

std::string ShownValue(const std::string& value) {
  constexpr size_t ShownCharacters = 60;
  size_t at = 0;
  for (size_t characters = 0; at < value.size() && characters < ShownCharacters; ++characters) {
    size_t n = (unsigned char)value[at] >= 0x80 ? PrintableSequence(value, at) : 0;
    at += n ? n : 1;
  }
  return at < value.size() ? PrintablePath(value.substr(0, at)) + "..." : PrintablePath(value);
}

std::string PrintableText(const std::u16string& text) {
  return PrintablePath(pack::Utf16ToUtf8(text));
}

}  // namespace tool
