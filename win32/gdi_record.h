// The stand-in's device contexts and GDI objects, and the record of every drawing call that
// tests assert on: what was drawn where and with which brush, pen and colours, which objects
// were created, selected, restored and deleted, and which device contexts were got and
// released. Native builds only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct HostGdiObject {
  enum Kind { Brush, Pen, Font } kind = Brush;
  COLORREF colour = 0;
  int stockId = -1;  // GetStockObject's index, -1 for a created object
  bool deleted = false;
};

struct HostDc {
  HWND window = nullptr;
  HGDIOBJ brush = nullptr;  // currently selected
  HGDIOBJ pen = nullptr;
  int bkMode = OPAQUE;
  COLORREF textColour = 0;  // black
  bool released = false;
};

namespace host::gdi {

struct Selection {
  HDC dc;
  HGDIOBJ object;
  HGDIOBJ previous;  // what SelectObject returned (null when it failed)
};

// From Rectangle or FillRect.
struct DrawnRectangle {
  HDC dc;
  RECT rect;      // as passed: left, top, right, bottom
  HGDIOBJ brush;  // Rectangle: the one selected when it was drawn; FillRect: the one passed
  HGDIOBJ pen;    // null for FillRect, which draws no outline
};

struct DrawnText {
  HDC dc;
  int x, y;
  std::string text;  // exactly the characters passed (length as given)
  COLORREF colour;
  int bkMode;
};

struct Record {
  std::vector<std::string> calls;  // the call names in order, e.g. "GetDC", "FillRect"
  std::vector<HDC> got, released;
  std::vector<HGDIOBJ> created;
  std::vector<HGDIOBJ> deleted;  // successful DeleteObject calls only
  std::vector<Selection> selections;
  std::vector<DrawnRectangle> rectangles;
  std::vector<DrawnText> texts;
  std::vector<int> bkModes;
  std::vector<COLORREF> textColours;
};

// Everything recorded since the start of the process or the last Reset.
Record& Recorded();
// Forgets the record (objects and device contexts stay valid).
void Reset();

// A device context for `window`, with the defaults Windows gives one: white brush, black pen,
// opaque background, black text. GetDC hands these out; a BeginPaint of the stand-in may too.
HDC OpenDc(HWND window);
// Releases it; false when it is unknown, already released or belongs to another window.
bool CloseDc(HWND window, HDC dc);

// The stock object GetStockObject(id) returns (always the same one for an id).
HGDIOBJ Stock(int id);

}  // namespace host::gdi
