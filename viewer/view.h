// The viewer's view model: where the sheet sits in the viewer and what the
// rulers, the scroll bars and the readout say, with no display needed.
//
// The sheet (sheet_w x sheet_h pixels) is seen through a view at an integer
// zoom of 1 to 32: every sheet pixel is a square of zoom x zoom widget
// pixels. The scroll position counts widget pixels from the zoomed sheet's
// top-left corner to the view's top-left corner, so that one scroll step
// moves the picture equally far at every zoom; it stays between 0 and the
// point where the zoomed sheet's far edge meets the view's far edge (0 on an
// axis where the sheet fits). ViewerView is the one place that maps sheet
// pixels to widget pixels and back: drawing, rulers, readout and scroll bars
// all ask it.
//
// The widget is laid out, in widget-relative pixels, as a ruler along the
// top and one along the left, the view right of and below them, thin scroll
// bars along the view's right and bottom edges only where the zoomed sheet
// is longer than the view, and the readout strip along the widget's bottom,
// outside the view, so that it never covers a pixel being inspected. A
// widget too small for all that is view only, with no rulers and no readout.
//
// Sizes: a sheet holds at most 1 GiB, so a side may reach 2^28 pixels and
// its zoomed length passes 32 bits; those are 64-bit here. Widget sizes and
// positions are int. Sheet coordinates count from the sheet's top-left
// pixel, y downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Zoom limits, and the zoom from which a one-pixel grid separates the
/// sheet's pixels.
constexpr int kViewerMinZoom = 1;
constexpr int kViewerMaxZoom = 32;
constexpr int kViewerGridZoom = 8;

/// Thickness of the rulers, the scroll bars and the readout strip.
constexpr int kViewerRuler = 16;
constexpr int kViewerBar = 8;
constexpr int kViewerReadout = 18;

/// A rectangle, widget-relative unless said otherwise.
struct ViewerRect {
  int x, y, w, h;
};

/// Where the parts of the viewer sit in the widget. Rectangles of parts
/// that are not shown are all zero.
struct ViewerLayout {
  ViewerRect view{0, 0, 0, 0};
  ViewerRect top_ruler{0, 0, 0, 0};
  ViewerRect left_ruler{0, 0, 0, 0};
  ViewerRect hbar{0, 0, 0, 0};
  ViewerRect vbar{0, 0, 0, 0};
  ViewerRect readout{0, 0, 0, 0};
  bool rulers = false;
};

/// The sheet pixels seen, partly or wholly, in the view: columns x0 to x1 - 1
/// and rows y0 to y1 - 1 (empty when x0 == x1 or y0 == y1).
struct ViewerSpan {
  int64_t x0, y0, x1, y1;
};

/// The next zoom on the ladder 1, 2, 3, 4, 6, 8, 12, 16, 24, 32 in
/// `direction` (> 0 in, < 0 out); the ends stay where they are. A zoom off
/// the ladder moves to its neighbour on the ladder.
int viewer_next_zoom(int zoom, int direction);

class ViewerView {
 public:
  /// The widget's size; keeps the scroll position as far as it still fits.
  void set_widget(int w, int h);
  /// A new sheet: the scroll position stays when it still fits the new
  /// sheet on both axes, else the view starts at the top-left. No sheet
  /// (a side of 0) keeps the position for the next one.
  void set_sheet(int64_t w, int64_t h);
  /// Zooms to `zoom` (clamped to 1..32) keeping the sheet point under
  /// widget pixel (wx, wy) in place (the view's centre when that lies outside
  /// the view). True when the zoom changed.
  bool zoom_about(int zoom, int wx, int wy);
  /// Scrolls by (dx, dy) widget pixels, clamped; true when it moved.
  bool scroll_by(int64_t dx, int64_t dy);
  /// Scrolls to (x, y), clamped; true when it moved.
  bool scroll_to(int64_t x, int64_t y);

  int zoom() const { return zoom_; }
  int64_t scroll_x() const { return scroll_x_; }
  int64_t scroll_y() const { return scroll_y_; }
  int64_t sheet_w() const { return sheet_w_; }
  int64_t sheet_h() const { return sheet_h_; }
  int widget_w() const { return widget_w_; }
  int widget_h() const { return widget_h_; }
  const ViewerLayout& layout() const { return layout_; }
  /// The largest scroll position on each axis (0 where the sheet fits).
  int64_t max_scroll_x() const;
  int64_t max_scroll_y() const;

  /// The sheet column under widget column wx and the sheet row under widget
  /// row wy (floor division: left of or above the sheet they are negative).
  int64_t sheet_x(int64_t wx) const;
  int64_t sheet_y(int64_t wy) const;
  /// The widget column of sheet column sx's left edge and the widget row of
  /// sheet row sy's top edge.
  int64_t widget_x(int64_t sx) const;
  int64_t widget_y(int64_t sy) const;
  /// True when widget pixel (wx, wy) lies in the view.
  bool in_view(int wx, int wy) const;
  /// The sheet pixels the view shows.
  ViewerSpan visible() const;

 private:
  void relayout();
  void clamp();

  int64_t sheet_w_ = 0, sheet_h_ = 0;
  int widget_w_ = 0, widget_h_ = 0;
  int zoom_ = 1;
  int64_t scroll_x_ = 0, scroll_y_ = 0;
  ViewerLayout layout_;
};

/// The layout of a w x h widget showing a sheet_w x sheet_h sheet at `zoom`.
ViewerLayout viewer_layout(int w, int h, int64_t sheet_w, int64_t sheet_h, int zoom);

/// A scroll bar's thumb: `pos` and `len` along the bar's length.
struct ViewerThumb {
  int pos, len;
};
/// The thumb of the horizontal (or vertical) bar; 0, 0 without that bar.
ViewerThumb viewer_thumb(const ViewerView& view, bool horizontal);
/// The scroll position that puts the thumb's start at `pos` along its bar.
int64_t viewer_scroll_for_thumb(const ViewerView& view, bool horizontal, int pos);

/// One mark on a ruler: its position along the ruler (0 at the view's
/// start, in widget pixels), the sheet coordinate it stands for, and its
/// kind: 0 a plain tick, 1 a longer one halfway between labels, 2 a
/// labelled tick.
struct ViewerRulerMark {
  int at;
  int64_t value;
  int kind;
};
/// Tick and label spacing in sheet pixels.
struct ViewerRulerScale {
  int64_t tick;
  int64_t label;
};
/// The spacing at `zoom` for labels up to `label_w` widget pixels wide:
/// labels every 10, 50 or 100 sheet pixels (then 500, 1000, ...), the
/// closest that leaves room between neighbours; ticks at least 4 widget
/// pixels apart at a spacing that divides the labels'.
ViewerRulerScale viewer_ruler_scale(int zoom, int label_w);
/// The width of the widest label a ruler of `length` widget pixels shows at
/// `scroll` and `zoom`, for digits `digit_w` pixels wide.
int viewer_label_width(int64_t scroll, int zoom, int length, int digit_w);
/// The marks of a ruler `length` widget pixels long at `scroll` and `zoom`,
/// in order, labels `digit_w` pixels per digit. Labelled marks up to one
/// label spacing before the ruler's start are included, since their text
/// reaches into it.
std::vector<ViewerRulerMark> viewer_ruler_marks(int64_t scroll, int zoom, int length, int digit_w);

/// One line of the sheet, in sheet pixels, as the sheet's maker reports it.
struct ViewerLine {
  int number;                  ///< the line's number in the text, from 1
  int64_t top;                 ///< its first row
  int64_t height;              ///< its rows
  int64_t origin_x, origin_y;  ///< the point its text is drawn from
  int64_t baseline_y;          ///< the first row below its baseline
};

/// The pixels of a sheet, for reading and drawing: rows `stride` bytes
/// apart, `depth` 3 (RGB) or 4 (RGBA, straight alpha) bytes per pixel.
struct ViewerPixels {
  const unsigned char* data;
  int64_t w, h;
  int depth;
  size_t stride;
};

/// The readout's text for the pointer at widget pixel (wx, wy) (`inside`
/// false when it is not over the widget): over the view the sheet pixel,
/// the line under it with coordinates from its text origin and its baseline,
/// and the pixel's RGBA; over a ruler the one coordinate it measures;
/// otherwise the sheet's size. The zoom ends every text. Empty without a
/// sheet.
std::string viewer_readout_text(const ViewerView& view, const std::vector<ViewerLine>& lines,
                                const ViewerPixels& pixels, int wx, int wy, bool inside);

/// A grid pixel's shade of colour channel `c`: 48 levels darker for light
/// values, 48 lighter for dark ones, so the grid shows on every colour.
inline unsigned char viewer_grid_shade(unsigned char c) {
  return static_cast<unsigned char>(c >= 128 ? c - 48 : c + 48);
}

/// Paints the view: `out` receives layout().view.w x view.h RGB pixels (3
/// bytes each, rows without gaps): the visible sheet pixels scaled by the
/// zoom (nearest neighbour), over `background` (0xRRGGBB) where they are
/// translucent and where no sheet lies; from kViewerGridZoom on, the first
/// column and row of every sheet pixel's square is grid. The work depends
/// on the view's size only.
void viewer_paint(const ViewerView& view, const ViewerPixels& pixels, uint32_t background,
                  unsigned char* out);
