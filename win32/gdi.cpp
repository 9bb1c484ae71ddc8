// Device contexts, GDI objects and drawing, as records: nothing is rendered, every call is
// remembered, and each call fails as Windows documents for the misuses a test should catch
// (drawing on a released context, deleting an object that is still selected).
#include <memory>

#include "win32/gdi_record.h"
#include "win32/window.h"

namespace {

// Owned here for the whole process, so that a test can inspect an object after its deletion
// and a sanitizer sees no leak.
std::vector<std::unique_ptr<HostGdiObject>> objects;
// Released device contexts are kept too, so a later use of one can still be recognised and
// refused.
std::vector<std::unique_ptr<HostDc>> dcs;
host::gdi::Record record;

// The record's own address is the handle, and it is never freed.
HGDIOBJ NewObject(HostGdiObject::Kind kind, COLORREF colour, int stockId) {
  objects.push_back(std::make_unique<HostGdiObject>());
  HostGdiObject* o = objects.back().get();
  o->kind = kind;
  o->colour = colour;
  o->stockId = stockId;
  return o;
}

// A linear search: a pointer never made here, or one already deleted, is unknown.
bool Known(HGDIOBJ object) {
  for (const auto& o : objects)
    if (o.get() == object) return !o->deleted;
  return false;
}

HDC LiveDc(HDC dc) {
  for (const auto& d : dcs)
    if (d.get() == dc) return d->released ? nullptr : dc;
  return nullptr;
}

// Only live device contexts count, so releasing a context lets its selected objects be deleted.
bool SelectedAnywhere(HGDIOBJ object) {
  for (const auto& d : dcs)
    if (!d->released && (d->brush == object || d->pen == object)) return true;
  return false;
}

}  // namespace

host::gdi::Record& host::gdi::Recorded() {
  return record;
}
void host::gdi::Reset() {
  record = Record{};
}

HGDIOBJ host::gdi::Stock(int id) {
  // Each stock object is created on first request and found again by its id afterwards; an unknown
  // id gives null.
  for (const auto& o : objects)
    if (o->stockId == id) return o.get();
  switch (id) {
    case WHITE_BRUSH: return NewObject(HostGdiObject::Brush, RGB(255, 255, 255), id);
    case LTGRAY_BRUSH: return NewObject(HostGdiObject::Brush, RGB(192, 192, 192), id);
    case GRAY_BRUSH: return NewObject(HostGdiObject::Brush, RGB(128, 128, 128), id);
    case BLACK_BRUSH: return NewObject(HostGdiObject::Brush, RGB(0, 0, 0), id);
    case NULL_BRUSH: return NewObject(HostGdiObject::Brush, 0, id);
    case WHITE_PEN: return NewObject(HostGdiObject::Pen, RGB(255, 255, 255), id);
    case BLACK_PEN: return NewObject(HostGdiObject::Pen, RGB(0, 0, 0), id);
    case NULL_PEN: return NewObject(HostGdiObject::Pen, 0, id);
    default: return nullptr;
  }
}

HDC host::gdi::OpenDc(HWND window) {
  dcs.push_back(std::make_unique<HostDc>());
  HDC dc = dcs.back().get();
  dc->window = window;
  dc->brush = Stock(WHITE_BRUSH);
  dc->pen = Stock(BLACK_PEN);
  return dc;
}

bool host::gdi::CloseDc(HWND window, HDC dc) {
  // LiveDc is checked first, so an unknown pointer is never read for its window.
  if (!LiveDc(dc) || dc->window != window) return false;
  dc->released = true;
  return true;
}

HDC WINAPI GetDC(HWND window) {
  record.calls.push_back("GetDC");
  HDC dc = host::gdi::OpenDc(window);
  record.got.push_back(dc);
  return dc;
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
  record.calls.push_back("ReleaseDC");
  // A failed release is still listed in calls but not in released.
  if (!host::gdi::CloseDc(window, dc)) return 0;
  record.released.push_back(dc);
  return 1;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  record.calls.push_back("GetWindowRect");
  if (!window || !rect) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  *rect = window->rect;
  return TRUE;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
  record.calls.push_back("CreateSolidBrush");
  // The top byte of the colour is dropped, keeping only the 24 RGB bits.
  HGDIOBJ brush = NewObject(HostGdiObject::Brush, colour & 0x00FFFFFFu, -1);
  record.created.push_back(brush);
  return brush;
}

HGDIOBJ WINAPI GetStockObject(int id) {
  record.calls.push_back("GetStockObject");
  return host::gdi::Stock(id);
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  record.calls.push_back("SelectObject");
  HGDIOBJ previous = nullptr;
  // On a released context or an unknown or deleted object, null is returned and nothing changes; a
  // font is accepted but not kept, so it also returns null. Every call is recorded, failed ones
  // included.
  if (LiveDc(dc) && Known(object)) {
    HGDIOBJ& slot = object->kind == HostGdiObject::Pen ? dc->pen : dc->brush;
    if (object->kind != HostGdiObject::Font) {
      previous = slot;
      slot = object;
    }
  }
  record.selections.push_back({dc, object, previous});
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  record.calls.push_back("DeleteObject");
  // An object still selected in a live context cannot be deleted, stock ones included.
  if (!Known(object) || SelectedAnywhere(object)) return FALSE;
  if (object->stockId >= 0) return TRUE;  // deleting a stock object is allowed and does nothing
  object->deleted = true;
  record.deleted.push_back(object);
  return TRUE;
}

BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom) {
  record.calls.push_back("Rectangle");
  if (!LiveDc(dc)) return FALSE;
  // The brush and pen are the ones selected at the moment of drawing.
  record.rectangles.push_back({dc, RECT{left, top, right, bottom}, dc->brush, dc->pen});
  return TRUE;
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  record.calls.push_back("FillRect");
  if (!LiveDc(dc) || !rect || !Known(brush)) return 0;
  record.rectangles.push_back({dc, *rect, brush, nullptr});
  return 1;
}

int WINAPI SetBkMode(HDC dc, int mode) {
  record.calls.push_back("SetBkMode");
  // Any mode other than TRANSPARENT or OPAQUE fails with 0 and leaves the context unchanged.
  if (!LiveDc(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int previous = dc->bkMode;
  dc->bkMode = mode;
  record.bkModes.push_back(mode);
  return previous;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour) {
  record.calls.push_back("SetTextColor");
  if (!LiveDc(dc)) return 0xFFFFFFFFu;  // CLR_INVALID
  COLORREF previous = dc->textColour;
  dc->textColour = colour;
  record.textColours.push_back(colour);
  return previous;
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  record.calls.push_back("TextOutA");
  // A length of 0 with a null text is allowed and records an empty string.
  if (!LiveDc(dc) || length < 0 || (length > 0 && !text)) return FALSE;
  record.texts.push_back(
      {dc, x, y, std::string(text ? text : "", size_t(length)), dc->textColour, dc->bkMode});
  return TRUE;
}
