/*
 * Builds JSON text as it is asked for. JsonString quotes a string and escapes it byte by byte,
 * using SequenceLength to tell valid UTF-8 from stray bytes. JsonWriter appends each token to
 * out_. Every value call first runs BeforeValue, which either uses up the afterKey_ flag, so that
 * a value follows its key on the same line, or writes the comma, line end and indent that the
 * empty_ stack calls for. That stack has one flag for each open object or array. Close pops it, so
 * each End call must match an earlier Begin call.
 */
#include "tools/json_writer.h"

#include <cstdio>

namespace tool {

namespace {

// The length of the valid UTF-8 sequence at `at` (no overlong forms, no surrogates, nothing
// past U+10FFFF), or 0.
size_t SequenceLength(std::string_view s, size_t at) {
  // Past the end, byte gives 0, which is not a continuation byte. A truncated sequence therefore
  // fails its tail test and is never read beyond s.
  auto byte = [&](size_t i) { return i < s.size() ? (unsigned char)s[i] : 0u; };
  auto tail = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
  unsigned c = byte(at);
  if (c < 0x80) return 1;
  // Leads C0 and C1 would only be overlong forms of ASCII, so two-byte leads start at C2. A lone
  // continuation byte, 80 to BF, falls through to 0.
  if (c >= 0xC2 && c <= 0xDF) return tail(at + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // After E0 the second byte must be A0 or more, which excludes overlong forms. After ED it must
    // be 9F or less, which excludes the surrogates: ED A0 80, U+D800, gives 0.
    unsigned lowest = c == 0xE0 ? 0xA0 : 0x80, highest = c == 0xED ? 0x9F : 0xBF;
    return byte(at + 1) >= lowest && byte(at + 1) <= highest && tail(at + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // F0 needs a second byte of 90 or more, which excludes overlong forms. F4 allows at most 8F,
    // which caps the code point at U+10FFFF. F5 and above return 0.
    unsigned lowest = c == 0xF0 ? 0x90 : 0x80, highest = c == 0xF4 ? 0x8F : 0xBF;
    return byte(at + 1) >= lowest && byte(at + 1) <= highest && tail(at + 2) && tail(at + 3) ? 4 : 0;
  }
  return 0;
}

// Writes four uppercase hex digits; every caller passes a code below 0x10000.
void Escape(std::string& out, unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04X", code);
  out += text;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    unsigned char c = (unsigned char)text[at];
    size_t n = SequenceLength(text, at);
    if (n == 0) {
      Escape(out, 0xFFFD);
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      Escape(out, c);
    } else if (c == 0xC2 && (unsigned char)text[at + 1] < 0xA0) {
      Escape(out, (unsigned char)text[at + 1]);  // C1 controls, U+0080 to U+009F
    } else if (c == 0xE2 && (unsigned char)text[at + 1] == 0x80 &&
               ((unsigned char)text[at + 2] == 0xA8 || (unsigned char)text[at + 2] == 0xA9)) {
      // E2 80 A8 and E2 80 A9 are U+2028 and U+2029: 0x2000 + 0xA8 - 0x80 = 0x2028.
      Escape(out, 0x2000u + (unsigned char)text[at + 2] - 0x80);
    } else {
      out.append(text, at, n);
    }
    at += n;
  }
  return out + "\"";
}

void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // A top-level value takes no comma or indent.
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  out_ += '\n';
  // Each open level adds two spaces of indent.
  out_.append(2 * empty_.size(), ' ');
}

void JsonWriter::Close(char bracket) {
  bool wasEmpty = empty_.back();
  empty_.pop_back();
  // A container that stayed empty closes on the same line, giving {} or [].
  if (!wasEmpty) {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }
  out_ += bracket;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  out_ += JsonString(key) + ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  out_ += JsonString(text);
  return *this;
}

JsonWriter& JsonWriter::OptionalString(const std::optional<std::string>& text) {
  return text ? String(*text) : Null();
}

JsonWriter& JsonWriter::Number(uint64_t n) {
  BeforeValue();
  out_ += std::to_string(n);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

}  // namespace tool
