#include "pack/stub_check.h"

#include <set>

#include "win32/pe_resources.h"

namespace pack {

namespace {
constexpr uint16_t DialogType = 5, IconGroupType = 14, StubDialog = 1, StubIconGroup = 1;
// The installer writes its status into one static control and paints its bar onto another:
// a dialog without both cannot be ours.
constexpr uint16_t StatusControl = 55, BarControl = 31, StaticClassAtom = 0x0082;
constexpr uint32_t DsSetFont = 0x40;

// A reader over one dialog template; every read past its end marks it damaged.
struct TemplateReader {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  bool damaged = false;

  uint16_t U16() {
    if (size - at < 2 || at > size) {
      damaged = true;
      at = size;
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
  // A text, or an ordinal (0xFFFF then a number): returns the ordinal, or -1 for a text.
  int32_t TextOrOrdinal() {
    uint16_t first = U16();
    if (first == 0xFFFF) return U16();
    while (first != 0 && !damaged) first = U16();
    return -1;
  }
  void AlignTo4() { at = (at + 3) & ~size_t(3); }
};

// The ids of the dialog's static controls, or nothing for a damaged or extended template.
std::set<uint16_t> StaticControls(const uint8_t* bytes, size_t size) {
  TemplateReader t{bytes, size};
  uint32_t style = t.U32();
  if (uint16_t(style) == 1 && uint16_t(style >> 16) == 0xFFFF) return {};  // extended template
  t.U32();                                                                 // extended style
  uint16_t count = t.U16();
  for (int i = 0; i < 4; ++i) t.U16();  // position and size
  t.TextOrOrdinal();                    // menu
  t.TextOrOrdinal();                    // class
  t.TextOrOrdinal();                    // caption
  if (style & DsSetFont) {
    t.U16();
    t.TextOrOrdinal();
  }
  std::set<uint16_t> ids;
  for (uint16_t i = 0; i < count && !t.damaged; ++i) {
    t.AlignTo4();
    t.U32();
    t.U32();
    for (int k = 0; k < 4; ++k) t.U16();
    uint16_t id = t.U16();
    int32_t kind = t.TextOrOrdinal();
    t.TextOrOrdinal();  // text
    t.at += t.U16();    // creation data
    if (t.at > size) t.damaged = true;
    if (!t.damaged && kind == StaticClassAtom) ids.insert(id);
  }
  return t.damaged ? std::set<uint16_t>{} : ids;
}
}  // namespace

std::string StubProblem(const std::vector<uint8_t>& image) {
  if (!standin::LooksLikePe(image)) return "is not a Windows program (no MZ and PE headers)";
  standin::PeResourceSpan dialog, icons;
  if (!standin::FindPeResource(image, DialogType, StubDialog, &dialog) ||
      !standin::FindPeResource(image, IconGroupType, StubIconGroup, &icons))
    return "is not the installer stub (it has no dialog 1 and icon group 1)";
  std::set<uint16_t> statics = StaticControls(image.data() + dialog.offset, dialog.size);
  if (!statics.count(StatusControl) || !statics.count(BarControl))
    return "is not the installer stub (its dialog 1 is not the extraction dialog)";
  return "";
}

}  // namespace pack
