// The --json documents of sfx: a small writer rather than a library, since the tool writes
// JSON and never reads it. Strings are taken as UTF-8; what is not (a Linux file name may be
// any bytes) cannot reach the document unchanged and becomes U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// `text` as a JSON string, quotes included: ", \ and every control character (C0, DEL, C1,
// and the line and paragraph separators U+2028 and U+2029, which some readers take for line
// ends) escaped, each byte that is not part of a valid UTF-8 sequence as \uFFFD. Everything
// else is kept as its UTF-8, so that a reader sees the text itself.
std::string JsonString(std::string_view text);

// One document, written as it is built, two spaces a level. Keys and values alternate inside
// objects; the caller keeps them in order.
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(uint64_t n);
  JsonWriter& Bool(bool b);
  JsonWriter& Null();
  // A string, or null without a value.
  JsonWriter& OptionalString(const std::optional<std::string>& text);

  // The document with a line end; complete once every object and array is ended.
  std::string Text() const { return out_ + "\n"; }

 private:
  void BeforeValue();
  void Close(char bracket);
  std::string out_;
  std::vector<bool> empty_;  // per open object or array: nothing in it yet
  bool afterKey_ = false;
};

}  // namespace tool
