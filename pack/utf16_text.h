// UTF-8, as texts come from the command line, to UTF-16, as Windows' resources hold them.
#pragma once

#include <optional>
#include <string>

namespace pack {

// `text` as UTF-16 code units, characters outside the Basic Multilingual Plane as surrogate
// pairs; nullopt when the bytes are not UTF-8 (overlong forms, surrogates, values past
// U+10FFFF and cut sequences are not).
std::optional<std::u16string> Utf8ToUtf16(const std::string& text);

// `text` as UTF-8; a surrogate without its partner, which no UTF-8 can hold, becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

// Why a text of `units` UTF-16 units is refused when at most `limit` fit, counted as it is
// stored: most characters take one unit, those outside the Basic Multilingual Plane two.
std::string TooManyUnits(size_t units, size_t limit);

}  // namespace pack
