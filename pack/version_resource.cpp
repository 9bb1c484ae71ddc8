// VS_VERSIONINFO is a tree of blocks, each a length, a value length, a type (0 binary, 1
// text), a UTF-16 key and the value, every block and value on a 4-byte boundary. Language 0
// with code page 1200 (UTF-16): the names are the product's, in whatever language they are.
#include "pack/version_resource.h"

#include <algorithm>

#include "pack/utf16_text.h"

namespace pack {

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Append16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Append32(std::vector<uint8_t>& b, uint32_t v) {
  Append16(b, v & 0xFFFF);
  Append16(b, v >> 16);
}
void Align4(std::vector<uint8_t>& b) {
  b.resize((b.size() + 3) & ~size_t(3), 0);
}

// A block: header, key, value, then the children, each on a 4-byte boundary; the length
// covers all of it.
std::vector<uint8_t> Block(const std::u16string& key, uint32_t type, const std::vector<uint8_t>& value,
                           uint32_t valueLength, const std::vector<std::vector<uint8_t>>& children) {
  std::vector<uint8_t> b;
  Append16(b, 0);
  Append16(b, valueLength);
  Append16(b, type);
  for (char16_t c : key) Append16(b, c);
  Append16(b, 0);
  Align4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const auto& child : children) {
    Align4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  Put16(b, 0, uint32_t(b.size()));
  return b;
}

std::vector<uint8_t> StringBlock(const std::u16string& key, const std::u16string& text) {
  std::vector<uint8_t> value;
  for (char16_t c : text) Append16(value, c);
  Append16(value, 0);
  // A text value's length counts UTF-16 units, its terminating zero included.
  return Block(key, 1, value, uint32_t(text.size() + 1), {});
}

}  // namespace

std::optional<VersionNumber> ParseVersion(const std::string& text, std::string* error) {
  VersionNumber v;
  size_t part = 0, at = 0;
  while (true) {
    size_t end = text.find('.', at);
    std::string digits = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part == 4) return *error = "a version has at most 4 numbers", std::nullopt;
    // Leading zeros change no number: 000001 is 1, as 01 is.
    size_t significant = std::min(digits.find_first_not_of('0'), digits.empty() ? 0 : digits.size() - 1);
    if (digits.empty() || digits.size() - significant > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return *error = "each part of a version is a number from 0 to 65535", std::nullopt;
    unsigned long n = std::stoul(digits.substr(significant));
    if (n > 65535) return *error = "each part of a version is a number from 0 to 65535", std::nullopt;
    v.parts[part++] = uint16_t(n);
    v.text += (v.text.empty() ? "" : ".") + std::to_string(n);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return v;
}

bool CheckVersionText(const std::string& text, std::string* error) {
  if (text.empty()) return *error = "must not be empty", false;
  auto wide = Utf8ToUtf16(text);
  if (!wide) return *error = "is not valid UTF-8", false;
  for (char16_t c : *wide)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return *error = "holds a control character", false;
  if (wide->size() > MaxVersionText) return *error = TooManyUnits(wide->size(), MaxVersionText), false;
  return true;
}

std::vector<uint8_t> BuildVersionResource(const VersionInfo& info) {
  std::array<uint16_t, 4> n = info.version ? info.version->parts : std::array<uint16_t, 4>{};
  std::vector<uint8_t> fixed;
  Append32(fixed, 0xFEEF04BDu);              // signature
  Append32(fixed, 0x00010000u);              // structure version 1.0
  for (int twice = 0; twice < 2; ++twice) {  // file version, then product version
    Append32(fixed, uint32_t(n[0]) << 16 | n[1]);
    Append32(fixed, uint32_t(n[2]) << 16 | n[3]);
  }
  Append32(fixed, 0x3F);         // every flag defined
  Append32(fixed, 0);            // none set: a release build
  Append32(fixed, 0x00040004u);  // VOS_NT_WINDOWS32
  Append32(fixed, 1);            // VFT_APP
  Append32(fixed, 0);            // no subtype
  Append32(fixed, 0);            // no date: a package depends on its inputs only
  Append32(fixed, 0);

  auto wide = [](const std::string& s) { return *Utf8ToUtf16(s); };
  std::vector<std::vector<uint8_t>> strings;
  if (info.company) strings.push_back(StringBlock(u"CompanyName", wide(*info.company)));
  strings.push_back(StringBlock(u"FileDescription", wide(info.description ? *info.description
                                                         : info.product   ? *info.product
                                                                        : std::string(NeutralDescription))));
  if (info.version) strings.push_back(StringBlock(u"FileVersion", wide(info.version->text)));
  if (info.copyright) strings.push_back(StringBlock(u"LegalCopyright", wide(*info.copyright)));
  if (info.product) strings.push_back(StringBlock(u"ProductName", wide(*info.product)));
  if (info.version) strings.push_back(StringBlock(u"ProductVersion", wide(info.version->text)));

  std::vector<uint8_t> translation;
  Append16(translation, 0x0000);  // language neutral
  Append16(translation, 0x04B0);  // code page 1200, UTF-16
  return Block(u"VS_VERSION_INFO", 0, fixed, uint32_t(fixed.size()),
               {Block(u"StringFileInfo", 1, {}, 0, {Block(u"000004B0", 1, {}, 0, strings)}),
                Block(u"VarFileInfo", 1, {}, 0, {Block(u"Translation", 0, translation, 4, {})})});
}

}  // namespace pack
