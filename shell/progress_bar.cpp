// The extraction dialog's progress bar, painted by hand onto its white static control: a
// coloured part from blue to dark red, a light-grey rest, the percentage in white on top.
#include "shell/progress_bar.h"

void DrawProgressBar(HWND control, int32_t p) {
  // Out of range draws nothing: above 100 the coloured part would overrun the control, and
  // below 0 the digits and the colour components would come out wrong.
  if (p < 0 || p > 100) return;

  // Right-aligned in three places, then the sign; the left end stays put for every p.
  char text[8];
  wsprintfA(text, "%3d%%", p);

  RECT r;
  if (!GetWindowRect(control, &r)) return;
  int32_t w = r.right - r.left;
  int32_t h = r.bottom - r.top;

  HDC dc = GetDC(control);
  if (!dc) return;
  int32_t red = p * 192 / 100;
  int32_t blue = 255 - p * 255 / 100;
  HBRUSH brush = CreateSolidBrush(RGB(red & 0xFF, 0, blue & 0xFF));
  // Without the brush nothing is drawn; the DC goes back either way, on the one path.
  if (brush) {
    // Filled without selecting anything into the DC, so there is nothing to put back. The
    // coloured part covers the columns left of x - 1, the grey one those from x to w - 3,
    // both the rows above h - 2: FillRect leaves out its rectangle's right and bottom edges.
    int32_t x = p * w / 100 - 1;
    RECT part = {0, 0, x - 1, h - 2};
    FillRect(dc, &part, brush);
    part.left = x;
    part.right = w - 2;
    FillRect(dc, &part, (HBRUSH)GetStockObject(LTGRAY_BRUSH));

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, w / 2 - 25, 1, text, 4);

    DeleteObject(brush);
  }
  ReleaseDC(control, dc);
}
