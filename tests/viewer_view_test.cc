// The viewer's view model, without a display: layout, scrolling, zoom about
// a point, the mapping between sheet and widget pixels, ruler marks, the
// readout's text and the painted view, each as a table of cases.
#include "viewer/view.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each case prints as the reason given in its row.
#define PRINTS_AS_WHY(Case)                       \
  void PrintTo(const Case& c, std::ostream* os) { \
    *os << c.why;                                 \
  }

// Lines of 70 rows stacked from the top, as the sheet maker makes them at
// size 40: text drawn from (10, top + 10), baseline 40 rows further down.
std::vector<ViewerLine> lines_of(int64_t sheet_h) {
  std::vector<ViewerLine> lines;
  for (int64_t top = 0, n = 1; top < sheet_h; top += 70, ++n)
    lines.push_back(ViewerLine{static_cast<int>(n), top, 70, 10, top + 10, top + 50});
  return lines;
}

// Writes the first count labelled marks as "value@position", separated by blanks, so that a whole
// ruler compares as one string in a table row.
std::string labels(const std::vector<ViewerRulerMark>& marks, int count) {
  std::string out;
  for (const ViewerRulerMark& m : marks) {
    // Kind 2 is a mark with a label. The order of the two tests matters: count goes down for
    // labelled marks alone, so the ticks between them do not use it up.
    if (m.kind != 2 || count-- <= 0) continue;
    // The position may be negative, for a label that starts before the ruler does, as in "50@-17".
    out += (out.empty() ? "" : " ") + std::to_string(m.value) + "@" + std::to_string(m.at);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The whole view: (sheet, widget, zoom, scroll, pointer) -> what is seen.

struct ViewCase {
  // Sizes in sheet pixels. They are 64-bit because a zoomed length can grow far past the sheet's
  // own: 60000 columns at 32x are 1920000 widget pixels.
  int64_t sheet_w, sheet_h;
  int ww, wh, zoom;
  int64_t scroll_x, scroll_y;  // asked for; the view clamps
  int px, py;                  // pointer, widget-relative
  // In sheet pixels, the end exclusive. A pixel that shows in part counts: at 8x, scrolled to row
  // 400 in a view 275 high, the end is 675 / 8 = 84.4, so y1 is 85.
  ViewerSpan visible;
  const char* top;   // the first three labels of the top ruler, value@position
  const char* left;  // the same for the left ruler
  const char* readout;
  const char* why;
};
// GoogleTest finds PrintTo through the argument's namespace, so it has to be defined in the same
// namespace as the case type. Without it a failing parameter would print as raw bytes.
PRINTS_AS_WHY(ViewCase)

// The main window's viewer is 800 x 317: view at (16, 16), 784 x 283, or
// 776 x 275 with both scroll bars. Digits are 6 pixels wide.
constexpr ViewCase kViewCases[] = {
    {2000,
     1400,
     800,
     317,
     1,
     0,
     0,
     116,
     66,
     {0, 0, 776, 275},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "X 100  Y 50   line 1: x 90 y 40 from its origin, y 0 from its baseline   zoom 1x",
     "2000 x 1400 at 1x: both bars, three-digit labels every 50"},
    {2000,
     1400,
     800,
     317,
     8,
     800,
     400,
     100,
     60,
     {100, 50, 197, 85},
     "100@0 110@80 120@160",
     "50@0 60@80 70@160",
     "X 110  Y 55   line 1: x 100 y 45 from its origin, y 5 from its baseline   zoom 8x",
     "8x scrolled: labels every 10, the pointer halfway into a sheet pixel"},
    {60000,
     1000,
     800,
     317,
     1,
     40000,
     0,
     26,
     21,
     {40000, 0, 40776, 275},
     "40000@0 40050@50 40100@100",
     "0@0 50@50 100@100",
     "X 40010  Y 5   line 1: x 40000 y -5 from its origin, y -45 from its baseline   zoom 1x",
     "a sheet wider than 16-bit coordinates, scrolled past them"},
    {60000,
     1000,
     800,
     317,
     32,
     1920000,
     0,
     791,
     16,
     {59975, 0, 60000, 9},
     "59970@-184 59980@136 59990@456",
     "0@0",
     "X 59999  Y 0   line 1: x 59989 y -10 from its origin, y -50 from its baseline   zoom 32x",
     "the same at 32x scrolled to its right end: the scroll is clamped"},
    {1000,
     60000,
     800,
     317,
     1,
     0,
     59000,
     26,
     116,
     {0, 59000, 776, 59275},
     "0@0 50@50 100@100",
     "59000@0 59050@50 59100@100",
     "X 10  Y 59100   line 845: x 0 y 10 from its origin, y -30 from its baseline   zoom 1x",
     "a sheet taller than 16-bit coordinates"},
    {300,
     200,
     800,
     317,
     1,
     0,
     0,
     315,
     215,
     {0, 0, 300, 200},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "X 299  Y 199   line 3: x 289 y 49 from its origin, y 9 from its baseline   zoom 1x",
     "a sheet that fits: no bars, the last pixel"},
    {300,
     200,
     800,
     317,
     1,
     0,
     0,
     316,
     16,
     {0, 0, 300, 200},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "X 300  Y 0   off the sheet   zoom 1x",
     "right of the sheet, in the view"},
    {300,
     200,
     800,
     317,
     2,
     0,
     500,
     16,
     16,
     {0, 58, 300, 200},
     "0@0 50@100 100@200",
     "50@-17 100@83 150@183",
     "X 0  Y 58   line 1: x -10 y 48 from its origin, y 8 from its baseline   zoom 2x",
     "2x: only a vertical bar; a scroll past the end stops at the bottom"},
    {2000,
     1400,
     800,
     317,
     1,
     0,
     0,
     56,
     5,
     {0, 0, 776, 275},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "X 40   zoom 1x",
     "over the top ruler: its coordinate only"},
    {2000,
     1400,
     800,
     317,
     1,
     0,
     0,
     5,
     46,
     {0, 0, 776, 275},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "Y 30   zoom 1x",
     "over the left ruler"},
    {2000,
     1400,
     800,
     317,
     1,
     0,
     0,
     5,
     5,
     {0, 0, 776, 275},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "sheet 2000 x 1400 px   zoom 1x",
     "the corner square: the sheet's size"},
    {2000,
     1400,
     800,
     317,
     1,
     0,
     0,
     400,
     305,
     {0, 0, 776, 275},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "sheet 2000 x 1400 px   zoom 1x",
     "over the readout strip"},
    {2000,
     1400,
     800,
     317,
     1,
     0,
     0,
     795,
     100,
     {0, 0, 776, 275},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "sheet 2000 x 1400 px   zoom 1x",
     "over the vertical scroll bar"},
    {32737,
     50,
     800,
     317,
     1,
     40000,
     0,
     791,
     20,
     {31953, 0, 32737, 50},
     "31950@-3 32000@47 32050@97",
     "0@0 50@50 100@100",
     "X 32728  Y 4   line 1: x 32718 y -6 from its origin, y -46 from its baseline   zoom 1x",
     "ends at the last 16-bit coordinate, scrolled to its end: one bar only"},
    {40000,
     40000,
     800,
     317,
     32,
     1 << 30,
     1 << 30,
     400,
     150,
     {39975, 39991, 40000, 40000},
     "39970@-184 39980@136 39990@456",
     "39990@-45",
     "X 39987  Y 39995   line 572: x 39977 y 15 from its origin, y -25 from its baseline   zoom "
     "32x",
     "both sides too long, at 32x at the far corner"},
    {40000,
     50,
     0,
     0,
     1,
     0,
     0,
     0,
     0,
     {0, 0, 0, 0},
     "",
     "",
     "sheet 40000 x 50 px   zoom 1x",
     "no room at all: nothing visible"},
    {2000,
     1400,
     800,
     317,
     1,
     0,
     0,
     56,
     16,
     {0, 0, 776, 275},
     "0@0 50@50 100@100",
     "0@0 50@50 100@100",
     "X 40  Y 0   line 1: x 30 y -10 from its origin, y -50 from its baseline   zoom 1x",
     "just below the top ruler: the sheet's first row"},
    {2000,
     1400,
     30,
     60,
     1,
     5,
     7,
     0,
     0,
     {5, 7, 27, 59},
     "0@-5",
     "0@-7 50@43",
     "X 5  Y 7   line 1: x -5 y -3 from its origin, y -43 from its baseline   zoom 1x",
     "a widget too small for rulers is view and bars only"},
};

class ViewTable : public testing::TestWithParam<ViewCase> {};

// Brings a view into the state of the row and compares what can be seen of it: the visible span,
// both rulers' labels and the readout. The setup goes from size to zoom to scroll, because the
// range a scroll is clamped to depends on the other three settings.
TEST_P(ViewTable, VisiblePartRulersAndReadout) {
  const ViewCase& c = GetParam();
  ViewerView view;
  view.set_widget(c.ww, c.wh);
  view.set_sheet(c.sheet_w, c.sheet_h);
  // Zooming may move the scroll position, but the next call sets it anew, so the point given here
  // has no effect on the result.
  view.zoom_about(c.zoom, 0, 0);
  // The largest scroll is the zoomed sheet less the view. For 60000 columns at 32x it is 1920000 -
  // 776 = 1919224, so the 1920000 asked for ends there and the first visible column is 1919224 /
  // 32, rounded down to 59975.
  view.scroll_to(c.scroll_x, c.scroll_y);
  const ViewerSpan s = view.visible();
  EXPECT_EQ(s.x0, c.visible.x0) << c.why;
  EXPECT_EQ(s.y0, c.visible.y0) << c.why;
  EXPECT_EQ(s.x1, c.visible.x1) << c.why;
  EXPECT_EQ(s.y1, c.visible.y1) << c.why;
  const ViewerRect& v = view.layout().view;
  // Both rulers use the same function and differ in the scroll and length passed in. The 6 is the
  // width of a digit, which decides how close labels may stand.
  EXPECT_EQ(labels(viewer_ruler_marks(view.scroll_x(), view.zoom(), v.w, 6), 3), c.top) << c.why;
  EXPECT_EQ(labels(viewer_ruler_marks(view.scroll_y(), view.zoom(), v.h, 6), 3), c.left) << c.why;
  // With no pixel data the readout leaves out its RGBA part, so the expected texts in this table
  // end after the line's coordinates and the zoom.
  const ViewerPixels none{nullptr, 0, 0, 4, 0};
  EXPECT_EQ(viewer_readout_text(view, lines_of(c.sheet_h), none, c.px, c.py, true), c.readout)
      << c.why;
  // The mapping goes both ways: the pixel under the pointer starts at or
  // left of and above it, less than a zoom away.
  if (view.in_view(c.px, c.py)) {
    // At 8x, scrolled to 800, the pointer at 100 is 84 into the view: (84 + 800) / 8 = 110.5, so
    // the sheet column is 110. That column starts at widget pixel 880 - 800 + 16 = 96 and the next
    // one at 104, on either side of the pointer.
    const int64_t sx = view.sheet_x(c.px), sy = view.sheet_y(c.py);
    EXPECT_LE(view.widget_x(sx), c.px) << c.why;
    EXPECT_GT(view.widget_x(sx + 1), c.px) << c.why;
    EXPECT_LE(view.widget_y(sy), c.py) << c.why;
    EXPECT_GT(view.widget_y(sy + 1), c.py) << c.why;
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewTable, testing::ValuesIn(kViewCases));

// ---------------------------------------------------------------------------
// Layout: the view, and bars only where the zoomed sheet is longer.

struct LayoutCase {
  // The widget's size, from which the rulers, the bars and the readout take their share before the
  // view gets the rest.
  int w, h;
  int64_t sheet_w, sheet_h;
  int zoom;
  ViewerRect view;
  // Whether a part is there. The test reads this for the bars from their length, as a bar that is
  // not needed has length 0.
  bool hbar, vbar, rulers;
  const char* why;
};
PRINTS_AS_WHY(LayoutCase)

constexpr LayoutCase kLayoutCases[] = {
    {800, 317, 300, 200, 1, {16, 16, 784, 283}, false, false, true, "fits: no bars"},
    {800, 317, 784, 283, 1, {16, 16, 784, 283}, false, false, true, "fits exactly"},
    {800,
     317,
     785,
     283,
     1,
     {16, 16, 776, 275},
     true,
     true,
     true,
     "one column too wide: the bar's row makes it one too tall"},
    {800,
     317,
     784,
     284,
     1,
     {16, 16, 776, 275},
     true,
     true,
     true,
     "one row too tall: the bar's column makes it too wide"},
    {800, 317, 700, 284, 1, {16, 16, 776, 283}, false, true, true, "too tall only"},
    {800, 317, 785, 100, 1, {16, 16, 784, 275}, true, false, true, "too wide only"},
    {800, 317, 25, 9, 32, {16, 16, 776, 275}, true, true, true, "small, but zoomed past the view"},
    {800, 317, 0, 0, 1, {16, 16, 784, 283}, false, false, true, "no sheet"},
    {32, 100, 13, 17, 1, {0, 0, 32, 100}, false, false, false, "too narrow for rulers"},
    {100, 50, 13, 17, 1, {0, 0, 100, 50}, false, false, false, "too low for rulers and readout"},
    {100, 51, 13, 17, 1, {16, 16, 84, 17}, false, false, true, "just high enough"},
    {0, 0, 13, 17, 1, {0, 0, 0, 0}, false, false, false, "no widget area"},
    {-5, -5, 13, 17, 1, {0, 0, 0, 0}, false, false, false, "a negative size counts as none"},
};

class LayoutTable : public testing::TestWithParam<LayoutCase> {};

// Checks the view's rectangle first, then that the other parts lie against it, so that a change of
// one size cannot leave a gap or an overlap beside a bar.
TEST_P(LayoutTable, ViewAndBars) {
  const LayoutCase& c = GetParam();
  // At 800 x 317 the view starts at 16 and keeps 784 x 283. A bar takes 8 pixels from the other
  // direction, so one bar can bring about the second: a sheet 785 wide needs a horizontal bar,
  // which leaves 275 rows for its 283.
  const ViewerLayout l = viewer_layout(c.w, c.h, c.sheet_w, c.sheet_h, c.zoom);
  EXPECT_EQ(l.view.x, c.view.x) << c.why;
  EXPECT_EQ(l.view.y, c.view.y) << c.why;
  EXPECT_EQ(l.view.w, c.view.w) << c.why;
  EXPECT_EQ(l.view.h, c.view.h) << c.why;
  EXPECT_EQ(l.hbar.w > 0, c.hbar) << c.why;
  EXPECT_EQ(l.vbar.h > 0, c.vbar) << c.why;
  EXPECT_EQ(l.rulers, c.rulers) << c.why;
  if (c.hbar) {
    // The horizontal bar starts in the row right below the view and is as long as the view is
    // wide, so it does not run under the vertical bar.
    EXPECT_EQ(l.hbar.y, l.view.y + l.view.h) << c.why;
    EXPECT_EQ(l.hbar.w, l.view.w) << c.why;
  }
  if (c.vbar) {
    // The same for the vertical bar, with the axes exchanged.
    EXPECT_EQ(l.vbar.x, l.view.x + l.view.w) << c.why;
    EXPECT_EQ(l.vbar.h, l.view.h) << c.why;
  }
  if (c.rulers) {
    // The readout strip lies below everything the sheet is drawn in.
    EXPECT_EQ(l.readout.y, c.h - kViewerReadout) << c.why;
    // The bar's height has to be 0 when there is no horizontal bar, or this sum would be too large
    // for a sheet that fits.
    EXPECT_GE(l.readout.y, l.view.y + l.view.h + l.hbar.h) << c.why;
  } else {
    // A widget too small for rulers has no readout strip either; the two come and go together.
    EXPECT_EQ(l.readout.h, 0) << c.why;
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, LayoutTable, testing::ValuesIn(kLayoutCases));

// ---------------------------------------------------------------------------
// Zoom about a point: the sheet point under it stays there.

struct ZoomCase {
  int64_t sheet_w, sheet_h;
  // The zoom before the change; the scroll position below is in widget pixels at this zoom.
  int from;
  int64_t scroll_x, scroll_y;
  // The pointer, relative to the widget, and the zoom asked for.
  int px, py, to;
  // What zoom_about returns: false when the zoom asked for is outside 1 to 32, in which case the
  // scroll stays as it was.
  bool changed;
  // The scroll afterwards, in widget pixels at the new zoom. With the pointer d pixels into the
  // view it is (scroll + d) * to / from - d, rounded down and clamped. From 8x to 32x at d = 84
  // that gives 884 * 4 - 84 = 3452; from 8x to 1x it gives 110.5 - 84, so 26.
  int64_t want_x, want_y;
  const char* why;
};
PRINTS_AS_WHY(ZoomCase)

// An 800 x 317 viewer.
constexpr ZoomCase kZoomCases[] = {
    {2000, 1400, 1, 0, 0, 116, 66, 2, true, 100, 50, "1x to 2x at sheet (100, 50)"},
    {2000, 1400, 8, 800, 400, 100, 60, 32, true, 3452, 1732,
     "8x to 32x: the half pixel under the pointer stays half"},
    {2000, 1400, 8, 800, 400, 100, 60, 1, true, 26, 11, "8x to 1x"},
    {2000, 1400, 1, 0, 0, 16, 16, 2, true, 0, 0, "at the view's corner"},
    {300, 200, 4, 424, 525, 791, 290, 1, true, 0, 0,
     "zooming out until the sheet fits: back to the top-left"},
    {2000, 1400, 1, 0, 0, 5, 5, 2, true, 388, 137, "pointer over the ruler: about the centre"},
    {2000, 1400, 32, 0, 0, 116, 66, 64, false, 0, 0, "past 32x: nothing changes"},
    {2000, 1400, 1, 0, 0, 116, 66, 0, false, 0, 0, "below 1x: nothing changes"},
    {60000, 1000, 1, 59000, 0, 400, 100, 32, true, 1888000 + 384 * 31, 84 * 31,
     "a long sheet zoomed in far from its start"},
};

class ZoomTable : public testing::TestWithParam<ZoomCase> {};

// Zooms once from a known position and compares the new scroll with the row. Where the point can
// be kept, it also asks the view's own mapping whether the same sheet pixel is still under the
// pointer.
TEST_P(ZoomTable, KeepsThePointUnderThePointer) {
  const ZoomCase& c = GetParam();
  ViewerView view;
  view.set_widget(800, 317);
  view.set_sheet(c.sheet_w, c.sheet_h);
  view.zoom_about(c.from, 0, 0);
  view.scroll_to(c.scroll_x, c.scroll_y);
  // The row's starting scroll must be one the view accepts. If it were clamped, the wanted values
  // would belong to another starting point, so the test stops here rather than report misleading
  // differences.
  ASSERT_EQ(view.scroll_x(), c.scroll_x) << c.why << ": the starting scroll";
  ASSERT_EQ(view.scroll_y(), c.scroll_y) << c.why << ": the starting scroll";
  // Taken before the zoom changes, since the same calls afterwards use the new zoom and scroll.
  const int64_t sx = view.sheet_x(c.px), sy = view.sheet_y(c.py);
  EXPECT_EQ(view.zoom_about(c.to, c.px, c.py), c.changed) << c.why;
  EXPECT_EQ(view.scroll_x(), c.want_x) << c.why;
  EXPECT_EQ(view.scroll_y(), c.want_y) << c.why;
  // When the sheet comes to fit the view, the scroll goes to (0, 0) and the point under the
  // pointer cannot be kept. At 4x the pointer at 791 is over column 299; at 1x the same place is
  // column 775, off a sheet 300 wide. Rows that want (0, 0) are therefore left out of the
  // comparison below.
  const bool clamped = c.want_x == 0 && c.want_y == 0;
  // A pointer outside the view has no sheet point to keep. The zoom is then about the view's
  // centre: in a view 776 x 275, going from 1x to 2x scrolls to 388 and 137.
  if (c.changed && view.in_view(c.px, c.py) && !clamped) {
    EXPECT_EQ(view.sheet_x(c.px), sx) << c.why;
    EXPECT_EQ(view.sheet_y(c.py), sy) << c.why;
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, ZoomTable, testing::ValuesIn(kZoomCases));

struct LadderCase {
  // The direction is 1 for in, -1 for out and 0 to bring a zoom into range without a step.
  int zoom, direction, next;
  const char* why;
};
PRINTS_AS_WHY(LadderCase)

constexpr LadderCase kLadderCases[] = {
    {1, 1, 2, "1x in"},
    {2, 1, 3, "2x in"},
    {4, 1, 6, "4x in skips 5"},
    {24, 1, 32, "to the top"},
    {32, 1, 32, "the top stays"},
    {1, -1, 1, "the bottom stays"},
    {32, -1, 24, "32x out"},
    {5, 1, 6, "off the ladder, in"},
    {5, -1, 4, "off the ladder, out"},
    {40, 0, 32, "no step: clamped"},
    {-3, 0, 1, "no step: clamped up"},
};

class ZoomLadder : public testing::TestWithParam<LadderCase> {};

TEST_P(ZoomLadder, NextZoom) {
  const LadderCase& c = GetParam();
  // The steps are uneven: 4 goes to 6, and 24 to 32. A zoom between two steps goes to its
  // neighbour on the side asked for, so 5 becomes 6 or 4, and at either end the zoom stays put.
  EXPECT_EQ(viewer_next_zoom(c.zoom, c.direction), c.next) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ZoomLadder, testing::ValuesIn(kLadderCases));

// ---------------------------------------------------------------------------
// A new sheet keeps the scroll position where it still fits.

struct NewSheetCase {
  int64_t w, h;
  int64_t scroll_x, scroll_y;  // before
  int64_t want_x, want_y;
  const char* why;
};
PRINTS_AS_WHY(NewSheetCase)

// 800 x 317 viewer at 1x, first sheet 2000 x 1400.
constexpr NewSheetCase kNewSheetCases[] = {
    {2000, 1400, 500, 300, 500, 300, "the same size: kept"},
    {5000, 5000, 500, 300, 500, 300, "larger: kept"},
    {1276, 1400, 500, 300, 500, 300, "the scroll is the new sheet's largest: kept"},
    {1275, 1400, 500, 300, 0, 0, "one column short: back to the top-left"},
    {2000, 500, 500, 300, 0, 0, "too short: back to the top-left on both axes"},
    {300, 200, 500, 300, 0, 0, "fits the view: top-left"},
    {300, 200, 0, 0, 0, 0, "fits, from the top-left"},
};

class NewSheet : public testing::TestWithParam<NewSheetCase> {};

// Replaces the sheet under a scrolled view and checks that the position is either kept whole or
// given up on both axes.
TEST_P(NewSheet, KeepsTheScrollWhereItFits) {
  const NewSheetCase& c = GetParam();
  ViewerView view;
  view.set_widget(800, 317);
  view.set_sheet(2000, 1400);
  view.scroll_to(c.scroll_x, c.scroll_y);
  // The position is kept if it is in range for the new sheet on both axes. With 1276 columns the
  // largest scroll is 1276 - 776 = 500, just enough; with 1275 it is 499, and then y returns to 0
  // as well, though 300 rows would still be in range.
  view.set_sheet(c.w, c.h);
  EXPECT_EQ(view.scroll_x(), c.want_x) << c.why;
  EXPECT_EQ(view.scroll_y(), c.want_y) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, NewSheet, testing::ValuesIn(kNewSheetCases));

// A sheet area that shrinks keeps the scroll in range.
TEST(NewSheet, NoSheetKeepsThePositionForTheNext) {
  ViewerView view;
  view.set_widget(800, 317);
  view.set_sheet(2000, 1400);
  view.scroll_to(500, 300);
  // An empty sheet does not count as one that is too small. If it did, the position would be lost
  // whenever a sheet is released before the next one is set.
  view.set_sheet(0, 0);  // the old sheet released before the new one is made
  view.set_sheet(2000, 1400);
  EXPECT_EQ(view.scroll_x(), 500);
  EXPECT_EQ(view.scroll_y(), 300);
  view.set_sheet(0, 0);
  // The remembered position is judged when a real sheet arrives. This one fits the view, so the
  // position is dropped.
  view.set_sheet(300, 200);
  EXPECT_EQ(view.scroll_x(), 0) << "the next one is too small for it";
  EXPECT_EQ(view.scroll_y(), 0);
}

TEST(ViewerViewResize, ShrinkingKeepsTheScrollInRange) {
  ViewerView view;
  view.set_widget(800, 317);
  view.set_sheet(2000, 1400);
  // Far past the end on both axes, so the view settles at its largest scroll, the sheet less the
  // view.
  view.scroll_to(1000000000, 1000000000);
  EXPECT_EQ(view.scroll_x(), 2000 - 776);
  EXPECT_EQ(view.scroll_y(), 1400 - 275);
  // A larger view lowers the largest scroll, here from 1224 to 1024 columns, so the old position
  // would show an area beyond the sheet's end. The view has to clamp again on a new widget size,
  // without a call to scroll_to.
  view.set_widget(1000, 617);  // view 976 x 575 with both bars
  EXPECT_EQ(view.scroll_x(), 2000 - 976);
  EXPECT_EQ(view.scroll_y(), 1400 - 575);
  // The result says whether the position moved, not whether the request was met in full. At the
  // end a step further gives false, and a step back gives true.
  EXPECT_FALSE(view.scroll_by(5, 5)) << "at the end already";
  EXPECT_TRUE(view.scroll_by(-5, 0));
}

// ---------------------------------------------------------------------------
// Scroll bar thumbs.

struct ThumbCase {
  int64_t sheet_w, sheet_h;
  // The vertical scroll is left at 0, as the table looks at the horizontal bar alone.
  int64_t scroll_x;
  // Position and length along the bar. The length is the bar's times the share of the sheet that
  // shows: 776 * 776 / 1552 = 388. For 60000 columns that would be about 10, so the least length
  // of 16 applies.
  ViewerThumb thumb;
  const char* why;
};
PRINTS_AS_WHY(ThumbCase)

// 800 x 317 viewer at 1x: the horizontal bar is 776 long.
constexpr ThumbCase kThumbCases[] = {
    {1552, 1400, 0, {0, 388}, "half the sheet shown, at the start"},
    {1552, 1400, 776, {388, 388}, "at the end"},
    {1552, 1400, 388, {194, 388}, "halfway"},
    {60000, 1000, 0, {0, 16}, "a long sheet: the thumb keeps a size one can grab"},
    {60000, 1000, 60000 - 776, {760, 16}, "its end"},
    {300, 1400, 0, {0, 0}, "no horizontal bar"},
};

class Thumb : public testing::TestWithParam<ThumbCase> {};

// Places the thumb for a scroll position, then turns the thumb's position back into a scroll and
// expects the one it began with.
TEST_P(Thumb, PlaceAndInverse) {
  const ThumbCase& c = GetParam();
  ViewerView view;
  view.set_widget(800, 317);
  view.set_sheet(c.sheet_w, c.sheet_h);
  view.scroll_to(c.scroll_x, 0);
  // True asks for the horizontal bar. The thumb travels the bar's length less its own: halfway
  // through the scroll range of 776, it stands at (776 - 388) * 388 / 776 = 194.
  const ViewerThumb t = viewer_thumb(view, true);
  EXPECT_EQ(t.pos, c.thumb.pos) << c.why;
  EXPECT_EQ(t.len, c.thumb.len) << c.why;
  // Length 0 means that there is no bar, so there is no thumb position to turn back.
  if (t.len > 0) {
    // An exact way back cannot be expected for a long sheet in general: 59224 scroll steps share
    // 760 pixels of travel. The rows for it use the two ends, where the result has to be exact.
    EXPECT_EQ(viewer_scroll_for_thumb(view, true, t.pos), c.scroll_x) << c.why;
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, Thumb, testing::ValuesIn(kThumbCases));

// ---------------------------------------------------------------------------
// Rulers: spacing by zoom, and the marks.

struct ScaleCase {
  // The label width is that of the longest text, in widget pixels.
  int zoom, label_w;
  // Spacings in sheet pixels. A tick takes the closest spacing that leaves at least 4 widget
  // pixels: at 3x a tick per pixel would leave 3, so it is every 2.
  int64_t tick, label;
  const char* why;
};
PRINTS_AS_WHY(ScaleCase)

constexpr ScaleCase kScaleCases[] = {
    {1, 18, 5, 50, "1x, three digits: 10 is too close"},
    {1, 30, 5, 50, "1x, five digits fit 50"},
    {1, 45, 5, 100, "1x, seven or eight digits: 100"},
    {1, 95, 5, 500, "a label longer than 100: 500"},
    {2, 18, 2, 50, "2x: ticks every 2"},
    {3, 18, 2, 10, "3x: labels every 10 fit"},
    {4, 30, 1, 10, "4x: exactly room for five digits every 10"},
    {4, 36, 1, 50, "4x, six digits: 50"},
    {8, 18, 1, 10, "8x"},
    {32, 54, 1, 10, "32x"},
    {1, 0, 5, 10, "no text: every 10"},
    {1, 5000, 5, 10000, "a very long label"},
};

class RulerScale : public testing::TestWithParam<ScaleCase> {};

// Besides the row's values, checks the rules the spacing has to keep at each zoom in the table. A
// new row is held to them too.
TEST_P(RulerScale, SpacingByZoom) {
  const ScaleCase& c = GetParam();
  const ViewerRulerScale s = viewer_ruler_scale(c.zoom, c.label_w);
  EXPECT_EQ(s.tick, c.tick) << c.why;
  // Labels go up through round steps until one has room for the text and 6 pixels more. At 1x a
  // width of 45 needs 51, so 50 is too close and 100 is taken.
  EXPECT_EQ(s.label, c.label) << c.why;
  // Never overlapping: a label and its gaps fit between two labelled ticks.
  EXPECT_GE(s.label * c.zoom, c.label_w + 6) << c.why;
  // Ticks closer than 4 widget pixels would run together.
  EXPECT_GE(s.tick * c.zoom, 4) << c.why;
  // A label stands at a tick, so its spacing has to be a multiple of the tick's.
  EXPECT_EQ(s.label % s.tick, 0) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, RulerScale, testing::ValuesIn(kScaleCases));

struct MarksCase {
  int64_t scroll;
  int zoom, length;
  const char* labels;
  // How many marks have kind 1, the longer tick halfway between two labels, and kind 0, the plain
  // tick. From 0 to 59 at 1x there are 12 marks: labels at 0 and 50, the longer one at 25, and 9
  // plain.
  int medium, plain;
  const char* why;
};
PRINTS_AS_WHY(MarksCase)

// Digits 6 pixels wide.
constexpr MarksCase kMarksCases[] = {
    {0, 1, 60, "0@0 50@50", 1, 9, "1x from the start: ticks every 5, a longer one at 25"},
    {37, 1, 60, "0@-37 50@13", 1, 10, "scrolled: the label before the start is kept"},
    {800, 8, 100, "100@0 110@80", 1, 10, "8x: every pixel a tick"},
    {3, 8, 20, "0@-3", 0, 2, "a short ruler"},
    {1919224, 32, 776, "59970@-184 59980@136 59990@456", 2, 20, "past 16-bit coordinates at 32x"},
    {0, 1, 0, "", 0, 0, "no length: no marks"},
};

class RulerMarks : public testing::TestWithParam<MarksCase> {};

// Compares the labels as text and the other marks by number, then checks the place and order of
// each mark.
TEST_P(RulerMarks, Marks) {
  const MarksCase& c = GetParam();
  const std::vector<ViewerRulerMark> marks = viewer_ruler_marks(c.scroll, c.zoom, c.length, 6);
  // The limit of 100 is more than these rulers hold, so no label is left out of the comparison.
  EXPECT_EQ(labels(marks, 100), c.labels) << c.why;
  int medium = 0, plain = 0;
  for (size_t i = 0; i < marks.size(); ++i) {
    medium += marks[i].kind == 1;
    plain += marks[i].kind == 0;
    EXPECT_LT(marks[i].at, c.length) << c.why;
    // Ties a mark's position to its value, with the scroll in widget pixels: 59980 at 32x,
    // scrolled to 1919224, stands at 1919360 - 1919224 = 136.
    EXPECT_EQ(marks[i].at, marks[i].value * c.zoom - c.scroll) << c.why;
    // A label may start before the ruler because its text can still reach into it. A tick without
    // text would be out of sight there, so it has to be at 0 or later.
    if (marks[i].kind != 2) {
      EXPECT_GE(marks[i].at, 0) << c.why;
    }
    if (i > 0) {
      // Strictly rising, so no value is drawn twice, as both a tick and a label.
      EXPECT_GT(marks[i].value, marks[i - 1].value) << c.why;
    }
  }
  EXPECT_EQ(medium, c.medium) << c.why;
  EXPECT_EQ(plain, c.plain) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, RulerMarks, testing::ValuesIn(kMarksCases));

// ---------------------------------------------------------------------------
// The readout reads the pixel under the pointer.

// A 13 x 17 sheet with a distinct value in every channel of every pixel.
unsigned char channel(int x, int y, int c) {
  // Red depends on the column alone and green on the row alone, so exchanged axes show at once.
  // Within 13 x 17 pixels no value reaches 256 and the cast loses nothing: the last pixel, (12,
  // 16), gives 87, 181, 241 and 228, which is 57 B5 F1 E4.
  return static_cast<unsigned char>(c == 0   ? x * 7 + 3
                                    : c == 1 ? y * 5 + 101
                                    : c == 2 ? x * 3 + y * 11 + 29
                                             : 200 + x + y);
}

struct PixelCase {
  // Bytes a pixel: 4 with alpha, or 3, where the readout gives the alpha as FF.
  int depth;
  int zoom;
  int px, py;
  const char* readout;
  const char* why;
};
PRINTS_AS_WHY(PixelCase)

// A 200 x 100 viewer; lines 1 (rows 0-7) and 3 (rows 8-16).
constexpr PixelCase kPixelCases[] = {
    {4, 1, 16, 16,
     "X 0  Y 0   line 1: x -10 y -10 from its origin, y -15 from its baseline   RGBA 03 65 1D C8"
     "   zoom 1x",
     "the first pixel"},
    {4, 1, 28, 32,
     "X 12  Y 16   line 3: x 2 y -2 from its origin, y -8 from its baseline   RGBA 57 B5 F1 E4"
     "   zoom 1x",
     "the last pixel: rows and columns are not swapped"},
    {3, 1, 28, 32,
     "X 12  Y 16   line 3: x 2 y -2 from its origin, y -8 from its baseline   RGBA 57 B5 F1 FF"
     "   zoom 1x",
     "three bytes a pixel: opaque"},
    {4, 3, 16 + 3 * 5 + 2, 16 + 3 * 8,
     "X 5  Y 8   line 3: x -5 y -10 from its origin, y -16 from its baseline   RGBA 26 8D 84 D5"
     "   zoom 3x",
     "3x: the last widget column of a pixel's square"},
};

class ReadoutPixel : public testing::TestWithParam<PixelCase> {};

// Builds a small sheet in memory and reads one of its pixels through the readout. The sheet fits
// the view at the zooms in the table, so the scroll stays at 0 and a pixel starts at 16 plus its
// coordinate times the zoom.
TEST_P(ReadoutPixel, CoordinatesLineAndRgba) {
  const PixelCase& c = GetParam();
  std::vector<unsigned char> data(13 * 17 * c.depth);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 13; ++x)
      for (int k = 0; k < c.depth; ++k) data[(y * 13 + x) * c.depth + k] = channel(x, y, k);
  // Rows follow one another without padding, so the stride is the width times the depth.
  const ViewerPixels pixels{data.data(), 13, 17, c.depth, static_cast<size_t>(13 * c.depth)};
  // The second entry has number 3, not 2, which shows that the readout gives a line's own number
  // and not its place in the list.
  const std::vector<ViewerLine> lines = {{1, 0, 8, 10, 10, 15}, {3, 8, 9, 10, 18, 24}};
  ViewerView view;
  view.set_widget(200, 100);
  view.set_sheet(13, 17);
  view.zoom_about(c.zoom, 0, 0);
  EXPECT_EQ(viewer_readout_text(view, lines, pixels, c.px, c.py, true), c.readout) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ReadoutPixel, testing::ValuesIn(kPixelCases));

// Without a sheet the readout is empty; without a pointer it gives the size.
TEST(ReadoutPixel, WithoutSheetOrPointer) {
  ViewerView view;
  view.set_widget(200, 100);
  const ViewerPixels none{nullptr, 0, 0, 4, 0};
  EXPECT_EQ(viewer_readout_text(view, {}, none, 20, 20, true), "");
  view.set_sheet(13, 17);
  // The pointer's place is the same as before, but the last argument says that there is none, so
  // the coordinates are ignored.
  EXPECT_EQ(viewer_readout_text(view, {}, none, 20, 20, false), "sheet 13 x 17 px   zoom 1x");
  // The view starts at (16, 16), so the pointer at (20, 20) is over pixel (4, 4).
  EXPECT_EQ(viewer_readout_text(view, {}, none, 20, 20, true), "X 4  Y 4   zoom 1x")
      << "no lines and no pixels: the coordinates alone";
}

// ---------------------------------------------------------------------------
// Painting the view: every widget pixel against the view's own mapping, one
// pixel at a time.

struct PaintCase {
  int zoom;
  int64_t scroll_x, scroll_y;
  int ww, wh;
  const char* why;
};
PRINTS_AS_WHY(PaintCase)

constexpr PaintCase kPaintCases[] = {
    {1, 0, 0, 200, 100, "1x: the sheet at its size, background beyond it"},
    {3, 5, 4, 70, 70, "3x scrolled by part of a pixel"},
    {7, 0, 0, 120, 140, "7x: no grid yet"},
    {8, 13, 9, 120, 140, "8x: the grid starts"},
    {32, 100, 61, 100, 90, "32x"},
};

class Paint : public testing::TestWithParam<PaintCase> {};

// Paints once into a buffer and works out the colour of each view pixel a second time, from the
// view's mapping, the blend and the grid. The painter can change how it goes through the pixels as
// long as the result stays the same.
TEST_P(Paint, NearestNeighbourOverTheBackground) {
  const PaintCase& c = GetParam();
  const int W = 13, H = 17;
  std::vector<unsigned char> data(W * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < 4; ++k) data[(y * W + x) * 4 + k] = channel(x, y, k);
  data[(2 * W + 3) * 4 + 3] = 255;  // one opaque pixel among translucent ones
  data[(4 * W + 1) * 4 + 3] = 0;    // and one clear
  const ViewerPixels pixels{data.data(), W, H, 4, W * 4};
  ViewerView view;
  view.set_widget(c.ww, c.wh);
  view.set_sheet(W, H);
  view.zoom_about(c.zoom, 0, 0);
  // The view may clamp this. At 8x the sheet is 104 wide and the view 96, so the 13 asked for
  // becomes 8. The comparison is not affected, because it takes its coordinates from the view.
  view.scroll_to(c.scroll_x, c.scroll_y);
  const ViewerRect& v = view.layout().view;
  // Three bytes a pixel, for the view alone and without row padding. The filling differs from the
  // background in each channel, so background the painter leaves unwritten shows as a mismatch.
  std::vector<unsigned char> out(static_cast<size_t>(v.w) * v.h * 3, 0xEE);
  const uint32_t bg = 0x102030;
  viewer_paint(view, pixels, bg, out.data());
  // The same colour as bg, split into the order the painter writes: red, green, blue.
  const unsigned char back[3] = {0x10, 0x20, 0x30};
  int mismatches = 0;
  for (int j = 0; j < v.h; ++j)
    for (int i = 0; i < v.w; ++i) {
      // The loops count from the view's corner while the mapping takes widget coordinates, so the
      // corner is added. Beyond a sheet smaller than the view the result lies outside the sheet,
      // and the background is expected.
      const int64_t sx = view.sheet_x(v.x + i), sy = view.sheet_y(v.y + j);
      const bool on = sx >= 0 && sy >= 0 && sx < W && sy < H;
      // From 8x on, the first widget column and row of a sheet pixel's square carry the grid. At
      // 8x, scrolled down by 9, sheet row 2 starts at 2 * 8 - 9 = 7, so view row 7 is a grid line.
      const bool grid =
          on && c.zoom >= 8 && (view.widget_x(sx) == v.x + i || view.widget_y(sy) == v.y + j);
      for (int k = 0; k < 3; ++k) {
        int want = back[k];
        if (on) {
          const unsigned char* p = &data[(sy * W + sx) * 4];
          // Blends over the background with rounding to the nearest value. Pixel (0, 0) has red 3
          // and alpha 200: (3 * 200 + 16 * 55 + 127) / 255 gives 6. Alpha 255 yields the pixel's
          // own value and alpha 0 the background's, both exactly.
          want = (p[k] * p[3] + back[k] * (255 - p[3]) + 127) / 255;
          // Shaded after the blend, so the line contrasts with the colour that is seen and not
          // with the stored one. On a clear pixel it is a shade of the background.
          if (grid) want = viewer_grid_shade(static_cast<unsigned char>(want));
        }
        // Counts each wrong channel but reports the first five, as one mistake in the mapping
        // could otherwise print thousands of lines. The order of the tests keeps the count to real
        // mismatches.
        if (out[(static_cast<size_t>(j) * v.w + i) * 3 + k] != want && mismatches++ < 5)
          ADD_FAILURE() << c.why << ": view pixel (" << i << ", " << j << ") channel " << k;
      }
    }
  EXPECT_EQ(mismatches, 0) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, Paint, testing::ValuesIn(kPaintCases));

struct ShadeCase {
  unsigned char c, shade;
  const char* why;
};
PRINTS_AS_WHY(ShadeCase)

constexpr ShadeCase kShadeCases[] = {
    {0, 48, "black: lighter"},
    {127, 175, "just dark"},
    {128, 80, "just light"},
    {255, 207, "white: darker"},
};

class GridShade : public testing::TestWithParam<ShadeCase> {};

// Values below 128 go up by 48 and the others down by 48. The result stays within a byte without
// clamping, and the line differs from its surroundings even at mid grey: 127 gives 175 and 128
// gives 80.
TEST_P(GridShade, ShowsOnEveryValue) {
  const ShadeCase& c = GetParam();
  EXPECT_EQ(viewer_grid_shade(c.c), c.shade) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, GridShade, testing::ValuesIn(kShadeCases));

}  // namespace
