#include "shell/progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/harness.h"
#include "win32/gdi_record.h"
#include "win32/window.h"

namespace {

using host::gdi::Recorded;

// The dialog's static control: 203 × 21 pixels, border included, somewhere on the screen.
const RECT ControlRect = {310, 240, 513, 261};
const int W = 203, H = 21;

class ProgressBar : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::Install();
    dialog_ = host::MakeWindow(nullptr, 0, RECT{300, 200, 540, 300});
    control_ = host::MakeWindow(dialog_, 31, ControlRect);
  }
  void TearDown() override { host::DestroyWindowRecord(dialog_); }

  void Draw(int32_t p) {
    host::gdi::Reset();
    DrawProgressBar(control_, p);
  }

  HWND dialog_ = nullptr;
  HWND control_ = nullptr;
};

TEST_F(ProgressBar, TextIsRightAlignedInAFixedField) {
  struct Case {
    int32_t p;
    const char* text;
  };
  for (const Case& c :
       {Case{0, "  0%"}, Case{7, "  7%"}, Case{42, " 42%"}, Case{99, " 99%"}, Case{100, "100%"}}) {
    SCOPED_TRACE(c.p);
    Draw(c.p);
    ASSERT_EQ(Recorded().texts.size(), 1u);
    const auto& t = Recorded().texts[0];
    EXPECT_EQ(t.text, c.text);
    // The left end is the same for every p: 25 pixels left of the middle, 1 below the top.
    EXPECT_EQ(t.x, W / 2 - 25);
    EXPECT_EQ(t.y, 1);
    EXPECT_EQ(t.colour, RGB(255, 255, 255));
    EXPECT_EQ(t.bkMode, TRANSPARENT);
  }
}

TEST_F(ProgressBar, ColourShiftsFromBlueToDarkRed) {
  struct Case {
    int32_t p;
    int red, blue;
  };
  for (const Case& c : {Case{0, 0, 255}, Case{25, 48, 192}, Case{50, 96, 128}, Case{75, 144, 64},
                        Case{100, 192, 0}, Case{1, 1, 253}, Case{99, 190, 3}}) {
    SCOPED_TRACE(c.p);
    Draw(c.p);
    ASSERT_EQ(Recorded().rectangles.size(), 2u);
    HGDIOBJ coloured = Recorded().rectangles[0].brush;
    ASSERT_EQ(Recorded().created.size(), 1u);
    EXPECT_EQ(coloured, Recorded().created[0]);
    EXPECT_EQ(coloured->colour, RGB(c.red, 0, c.blue));
  }
}

TEST_F(ProgressBar, RectanglesSplitTheControlWithoutOutline) {
  struct Case {
    int32_t p;
    int x;
  };
  // x = p·w/100 − 1: the coloured part fills the columns left of x − 1, the grey one those
  // from x to w − 3 (FillRect leaves out the right and bottom edges), both the rows above
  // h − 2. At 0 the coloured part ends left of the control, at 100 it fills it.
  for (const Case& c : {Case{0, -1}, Case{1, 1}, Case{50, 100}, Case{100, W - 1}}) {
    SCOPED_TRACE(c.p);
    Draw(c.p);
    const auto& r = Recorded().rectangles;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].rect.left, 0);
    EXPECT_EQ(r[0].rect.top, 0);
    EXPECT_EQ(r[0].rect.right, c.x - 1);
    EXPECT_EQ(r[0].rect.bottom, H - 2);
    EXPECT_EQ(r[1].rect.left, c.x);
    EXPECT_EQ(r[1].rect.top, 0);
    EXPECT_EQ(r[1].rect.right, W - 2);
    EXPECT_EQ(r[1].rect.bottom, H - 2);
    EXPECT_EQ(r[1].brush, host::gdi::Stock(LTGRAY_BRUSH));
    for (const auto& drawn : r) EXPECT_EQ(drawn.pen, nullptr) << "no outline";
  }
  Draw(0);
  EXPECT_LT(Recorded().rectangles[0].rect.right, 0) << "no coloured area at 0 %";
  Draw(100);
  EXPECT_GE(Recorded().rectangles[1].rect.left, Recorded().rectangles[1].rect.right) << "no grey at 100 %";
}

TEST_F(ProgressBar, OutOfRangeDrawsNothing) {
  for (int32_t p : {101, 150, INT32_MAX, -1, -42, INT32_MIN}) {
    SCOPED_TRACE(p);
    Draw(p);
    EXPECT_TRUE(Recorded().calls.empty());
  }
}

// Every call borrows and gives back: the DC is released, the brush it created is deselected
// and deleted, the DC's own brush and pen are back in place before release.
TEST_F(ProgressBar, EverythingIsRestoredAndReleased) {
  for (int32_t p : {0, 42, 100}) {
    SCOPED_TRACE(p);
    Draw(p);
    const auto& rec = Recorded();
    ASSERT_EQ(rec.got.size(), 1u);
    HDC dc = rec.got[0];
    EXPECT_EQ(rec.released, std::vector<HDC>{dc});
    EXPECT_EQ(dc->window, control_);
    EXPECT_EQ(dc->brush, host::gdi::Stock(WHITE_BRUSH));
    EXPECT_EQ(dc->pen, host::gdi::Stock(BLACK_PEN));
    ASSERT_EQ(rec.created.size(), 1u);
    EXPECT_EQ(rec.deleted, rec.created);
    for (const auto& s : rec.selections) EXPECT_NE(s.previous, nullptr) << "a selection failed";
    // Released last, after the brush was deleted.
    EXPECT_EQ(rec.calls.back(), "ReleaseDC");
    EXPECT_EQ(rec.calls[rec.calls.size() - 2], "DeleteObject");
  }
}

// The text goes over both parts, so it is drawn after them.
TEST_F(ProgressBar, TextIsDrawnOverTheBar) {
  Draw(42);
  const auto& calls = Recorded().calls;
  auto text = std::find(calls.begin(), calls.end(), "TextOutA");
  ASSERT_NE(text, calls.end());
  EXPECT_EQ(std::find(text, calls.end(), "FillRect"), calls.end());
  EXPECT_EQ(std::count(calls.begin(), text, "FillRect"), 2);
}

}  // namespace
