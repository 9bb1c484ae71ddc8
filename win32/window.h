// Windows of the stand-in: a dialog and its controls, as plain records that the dialog,
// painting and GDI calls share and that tests inspect. Native builds only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct HostWindow {
  int id = 0;        // control identifier (0 for a top-level window)
  RECT rect{};       // window rectangle in screen pixels, border included
  std::string text;  // window text (SetDlgItemTextA, captions)
  HWND parent = nullptr;
  std::vector<HWND> children;
};

namespace host {
// Creates a window record (a child of `parent` when given) with the rectangle in pixels.
HWND MakeWindow(HWND parent, int id, RECT rect, const std::string& text = "");
// Frees the window and its children.
void DestroyWindowRecord(HWND window);
}  // namespace host
