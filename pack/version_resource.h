// The version resource (RT_VERSION 1) a package shows in Windows' Properties: the product's
// name, description, version, company and copyright, or the stub's neutral default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pack {

struct VersionNumber {
  std::array<uint16_t, 4> parts{};  // missing parts are 0
  std::string text;                 // the numbers given, as written without leading zeros
};

struct VersionInfo {
  std::optional<std::string> product, description, company, copyright;  // UTF-8
  std::optional<VersionNumber> version;
  bool empty() const { return !product && !description && !company && !copyright && !version; }
};

// "A", "A.B", "A.B.C" or "A.B.C.D", each a decimal number up to 65535. Nullopt, with the
// reason in *error, for anything else.
std::optional<VersionNumber> ParseVersion(const std::string& text, std::string* error);

// True when `text` can be a version string's value: not empty, valid UTF-8, no control
// characters, at most MaxVersionText UTF-16 units. Otherwise the reason is in *error.
constexpr size_t MaxVersionText = 256;
bool CheckVersionText(const std::string& text, std::string* error);

// The resource's bytes (VS_VERSIONINFO). FileDescription is the description, else the
// product's name, else the stub's neutral one; a version sets FileVersion and ProductVersion,
// both the fixed numbers and the strings. Texts must have passed CheckVersionText.
std::vector<uint8_t> BuildVersionResource(const VersionInfo& info);

// What the stub says of itself when no product is named.
inline constexpr const char* NeutralDescription = "Installer";

}  // namespace pack
