#include "pack/manifest_level.h"

#include <string_view>

namespace pack {

namespace {

// Only ASCII matters to the scan: every other character becomes this one byte, which is no
// XML delimiter, so that no sequence of them can close a comment or a tag.
constexpr char Other = char(0x80);

// The manifest's characters, one byte each, or false with the reason in *why.
bool Characters(const uint8_t* b, size_t n, std::string* text, std::string* why) {
  auto startsWith = [&](std::initializer_list<uint8_t> mark) {
    if (n < mark.size()) return false;
    size_t i = 0;
    for (uint8_t m : mark)
      if (b[i++] != m) return false;
    return true;
  };
  if (startsWith({0, 0, 0xFE, 0xFF}) || startsWith({0xFF, 0xFE, 0, 0}))
    return *why = "is UTF-32 text, which Windows does not read as a manifest", false;
  int utf16 = startsWith({0xFF, 0xFE}) ? 1 : startsWith({0xFE, 0xFF}) ? 2 : 0;
  size_t start = utf16 ? 2 : startsWith({0xEF, 0xBB, 0xBF}) ? 3 : 0;
  size_t step = utf16 ? 2 : 1;
  size_t count = (n - start) / step;
  text->clear();
  text->reserve(count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* c = b + start + k * step;
    unsigned unit = utf16 == 1 ? c[0] | c[1] << 8 : utf16 == 2 ? c[0] << 8 | c[1] : c[0];
    text->push_back(unit < 0x80 ? char(unit) : Other);
  }
  // A resource compiler may end the data with a terminating zero; one in the middle means
  // the text is not what it seems (UTF-16 without its byte-order mark, or not text at all).
  while (!text->empty() && text->back() == 0) text->pop_back();
  if (text->find('\0') != std::string::npos)
    return *why = utf16 ? "holds a zero character, which XML does not allow"
                        : "is neither UTF-8 nor UTF-16 text with a byte-order mark",
           false;
  return true;
}

bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool NameChar(char c) {
  return !Space(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'';
}

struct Scan {
  std::string_view t;
  size_t at = 0;
  RequestedLevel found;

  bool Malformed(const char* what) {
    found.unreadable =
        "is not well-formed XML (" + std::string(what) + " at character " + std::to_string(at) + ")";
    return false;
  }
  // Moves past the first `end` from `from`; false when there is none.
  bool SkipPast(size_t from, std::string_view end, const char* what) {
    size_t e = t.find(end, from);
    if (e == std::string_view::npos) return Malformed(what);
    at = e + end.size();
    return true;
  }
  bool StartsHere(std::string_view s) const { return t.substr(at, s.size()) == s; }

  // A declaration such as <!DOCTYPE ...>, with its internal subset in brackets if it has one.
  // Nothing in it is taken in: entities it declares stay unexpanded.
  bool SkipDeclaration() {
    size_t close = t.find('>', at);
    if (close == std::string_view::npos) return Malformed("an unclosed declaration");
    size_t open = t.substr(at, close - at).find('[');
    if (open != std::string_view::npos) {
      size_t subsetEnd = t.find(']', at + open);
      if (subsetEnd == std::string_view::npos) return Malformed("an unclosed document type");
      close = t.find('>', subsetEnd);
      if (close == std::string_view::npos) return Malformed("an unclosed document type");
    }
    at = close + 1;
    return true;
  }

  // A start tag at `at` ('<' then a name): reads its attributes; returns false when it is
  // damaged, and sets *done when it was the element sought.
  bool StartTag(bool* done) {
    size_t n = at + 1;
    while (n < t.size() && NameChar(t[n])) ++n;
    std::string_view name = t.substr(at + 1, n - at - 1);
    if (name.empty()) return Malformed("a '<' without a name");
    size_t colon = name.rfind(':');
    std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    bool sought = local == "requestedExecutionLevel";
    RequestedLevel element;  // taken only once the whole tag has been read
    at = n;
    for (;;) {
      while (at < t.size() && Space(t[at])) ++at;
      if (at >= t.size()) return Malformed("an unclosed tag");
      if (t[at] == '>' || StartsHere("/>")) {
        at += t[at] == '>' ? 1 : 2;
        break;
      }
      size_t a = at;
      while (at < t.size() && NameChar(t[at])) ++at;
      std::string_view attribute = t.substr(a, at - a);
      while (at < t.size() && Space(t[at])) ++at;
      if (attribute.empty() || at >= t.size() || t[at] != '=')
        return Malformed("an attribute without a value");
      ++at;
      while (at < t.size() && Space(t[at])) ++at;
      if (at >= t.size() || (t[at] != '"' && t[at] != '\'')) return Malformed("an unquoted attribute value");
      size_t close = t.find(t[at], at + 1);
      if (close == std::string_view::npos) return Malformed("an unclosed attribute value");
      std::string_view value = t.substr(at + 1, close - at - 1);
      at = close + 1;
      if (!sought) continue;
      if (attribute == "level") {
        element.hasLevel = true;
        element.level = std::string(value);
      } else if (attribute == "uiAccess") {
        element.uiAccess = LevelIs(std::string(value), "true");
      }
    }
    if (sought) {
      found = element;
      found.stated = *done = true;
    }
    return true;
  }

  void Run() {
    bool done = false;
    while (!done) {
      size_t lt = t.find('<', at);
      if (lt == std::string_view::npos) return;
      at = lt;
      bool ok = StartsHere("<!--")        ? SkipPast(at + 4, "-->", "an unclosed comment")
                : StartsHere("<![CDATA[") ? SkipPast(at + 9, "]]>", "an unclosed CDATA section")
                : StartsHere("<?")        ? SkipPast(at + 2, "?>", "an unclosed processing instruction")
                : StartsHere("<!")        ? SkipDeclaration()
                : StartsHere("</")        ? SkipPast(at + 2, ">", "an unclosed end tag")
                                          : StartTag(&done);
      if (!ok) return;
    }
  }
};

}  // namespace

bool LevelIs(const std::string& level, const char* name) {
  size_t i = 0;
  for (; name[i]; ++i) {
    if (i >= level.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(level[i]) != lower(name[i])) return false;
  }
  return i == level.size();
}

RequestedLevel ReadRequestedLevel(const uint8_t* bytes, size_t size) {
  RequestedLevel none;
  if (size > LargestManifest) {
    none.unreadable = "is " + std::to_string(size) + " bytes, more than any manifest holds, and was not read";
    return none;
  }
  std::string text;
  if (!Characters(bytes, size, &text, &none.unreadable)) return none;
  Scan scan{text, 0, {}};
  scan.Run();
  return scan.found;
}

}  // namespace pack
