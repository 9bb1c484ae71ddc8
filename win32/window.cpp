/*
 * Creates and frees the window records: MakeWindow links a new record into its parent's children,
 * and DestroyWindowRecord deletes a whole subtree, children first.
 */
#include "win32/window.h"

#include <algorithm>

HWND host::MakeWindow(HWND parent, int id, RECT rect, const std::string& text) {
  HWND window = new HostWindow;
  window->id = id;
  window->rect = rect;
  window->text = text;
  window->parent = parent;
  if (parent) parent->children.push_back(window);
  return window;
}

void host::DestroyWindowRecord(HWND window) {
  if (!window) return;
  for (HWND child : window->children) {
    // Clearing the parent first keeps the child's own call from erasing itself from the list this
    // loop is walking.
    child->parent = nullptr;
    DestroyWindowRecord(child);
  }
  if (window->parent) {
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  delete window;
}
