// A DLGTEMPLATE: style, extended style, the number of controls, position and size (18 bytes);
// the menu and the window class, each none (0), an ordinal (0xFFFF and a number) or a text;
// the caption, a text; with DS_SETFONT the point size and the font's name. Then each control,
// starting on a 4-byte boundary: styles, position, size and id (18 bytes), its class and text
// (each an ordinal or a text), and a count of creation bytes that follow. Texts are UTF-16,
// ended by a zero unit.
#include "pack/dialog_caption.h"

#include <utility>

namespace pack {

namespace {

constexpr uint32_t DsSetFont = 0x40;

struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool cut = false;

  uint16_t U16() {
    if (cut || bytes.size() - at < 2 || at > bytes.size()) {
      cut = true;
      return 0;
    }
    uint16_t v = uint16_t(bytes[at] | bytes[at + 1] << 8);
    at += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t low = U16();
    return low | uint32_t(U16()) << 16;
  }
  void Skip(size_t n) {
    if (cut || n > bytes.size() - at)
      cut = true;
    else
      at += n;
  }
  std::u16string Text() {
    std::u16string text;
    for (uint16_t unit = U16(); !cut && unit != 0; unit = U16()) text.push_back(char16_t(unit));
    return text;
  }
  void TextOrOrdinal() {
    uint16_t first = U16();
    if (first == 0xFFFF)
      U16();
    else
      while (!cut && first != 0) first = U16();
  }
};

struct Layout {
  std::u16string caption;
  size_t captionAt = 0, captionEnd = 0, headerEnd = 0;
  std::vector<std::pair<size_t, size_t>> controls;  // each one's first byte and end
  bool padded = false;                              // zeros after the last control to 4 bytes
};

size_t Align4(size_t at) {
  return (at + 3) & ~size_t(3);
}

std::optional<Layout> Read(const std::vector<uint8_t>& dialog, std::string* error) {
  Reader r{dialog};
  Layout layout;
  uint32_t style = r.U32();
  if (!r.cut && (style & 0xFFFF) == 1 && style >> 16 == 0xFFFF)
    return *error = "it is an extended template (DLGTEMPLATEEX)", std::nullopt;
  r.U32();  // extended style
  uint16_t count = r.U16();
  for (int i = 0; i < 4; ++i) r.U16();  // position and size
  r.TextOrOrdinal();                    // menu
  r.TextOrOrdinal();                    // window class
  layout.captionAt = r.at;
  layout.caption = r.Text();
  layout.captionEnd = r.at;
  if (style & DsSetFont) {
    r.U16();
    r.Text();
  }
  if (r.cut) return *error = "it ends inside its header", std::nullopt;
  layout.headerEnd = r.at;
  for (uint16_t i = 0; i < count; ++i) {
    // Zeros to the boundary, as compilers write them: so the template has one form, which a
    // rewrite to its own caption gives back byte for byte.
    size_t padding = r.at;
    r.Skip(Align4(r.at) - r.at);
    for (size_t k = padding; !r.cut && k < r.at; ++k)
      if (dialog[k] != 0)
        return *error = "its padding before control " + std::to_string(i + 1) + " is not zeros", std::nullopt;
    size_t start = r.at;
    r.Skip(18);
    r.TextOrOrdinal();  // class
    r.TextOrOrdinal();  // text
    r.Skip(r.U16());    // creation data
    if (r.cut)
      return *error = "it ends inside its control " + std::to_string(i + 1) + " of " + std::to_string(count),
             std::nullopt;
    layout.controls.push_back({start, r.at});
  }
  size_t end = r.at;
  if (end != dialog.size()) {
    bool zeros = true;
    for (size_t i = end; i < dialog.size(); ++i) zeros = zeros && dialog[i] == 0;
    if (dialog.size() != Align4(end) || !zeros)
      return *error = "it has " + std::to_string(dialog.size() - end) +
                      (dialog.size() - end == 1 ? " byte" : " bytes") + " after its last control",
             std::nullopt;
    layout.padded = true;
  }
  return layout;
}

}  // namespace

std::optional<std::vector<uint8_t>> WithDialogCaption(const std::vector<uint8_t>& dialog,
                                                      const std::u16string& caption, std::string* error) {
  std::optional<Layout> layout = Read(dialog, error);
  if (!layout) return std::nullopt;
  std::vector<uint8_t> out(dialog.begin(), dialog.begin() + std::ptrdiff_t(layout->captionAt));
  for (char16_t unit : caption) {
    out.push_back(uint8_t(unit));
    out.push_back(uint8_t(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), dialog.begin() + std::ptrdiff_t(layout->captionEnd),
             dialog.begin() + std::ptrdiff_t(layout->headerEnd));
  for (const auto& [start, end] : layout->controls) {
    out.resize(Align4(out.size()), 0);
    out.insert(out.end(), dialog.begin() + std::ptrdiff_t(start), dialog.begin() + std::ptrdiff_t(end));
  }
  if (layout->padded) out.resize(Align4(out.size()), 0);
  return out;
}

std::optional<std::u16string> DialogCaption(const std::vector<uint8_t>& dialog, std::string* error) {
  std::optional<Layout> layout = Read(dialog, error);
  if (!layout) return std::nullopt;
  return layout->caption;
}

}  // namespace pack
