/*
 * Keeps the geometry of a zoomed sheet inside a widget, derives the scroll bars, ruler marks and
 * readout text from it, and paints the view into an RGB buffer. ViewerView holds the sheet size,
 * widget size, zoom and scroll position. A change to the sizes or the zoom first rebuilds the
 * layout, and only then is the scroll position checked, because its limits depend on the view's
 * size. The free functions read that state through const references, and the readout and painter
 * also take the sheet's pixels from the caller.
 */
#include "viewer/view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Must stay ascending, since viewer_next_zoom takes the first match from either end. Its ends
// equal kViewerMinZoom and kViewerMaxZoom.
constexpr int kZoomLadder[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32};

// Division rounding towards minus infinity, for widget positions left of or
// above the sheet.
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  // Built-in division truncates towards zero, so -1 / 8 gives 0; a remainder with differing signs
  // lowers that to -1. -16 / 8 has no remainder and stays -2.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Counts characters, so a minus sign adds one: -42 gives 3.
int digits(int64_t v) {
  int n = v < 0 ? 2 : 1;
  for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++n;
  return n;
}

}  // namespace

int viewer_next_zoom(int zoom, int direction) {
  if (direction > 0) {
    for (int z : kZoomLadder)
      if (z > zoom) return z;
    return kViewerMaxZoom;
  }
  if (direction < 0) {
    // The index is signed so that it can drop below 0 and end the loop.
    for (int i = static_cast<int>(sizeof kZoomLadder / sizeof kZoomLadder[0]) - 1; i >= 0; --i)
      if (kZoomLadder[i] < zoom) return kZoomLadder[i];
    return kViewerMinZoom;
  }
  // Direction 0 takes no step and only brings the zoom into range.
  return std::min(std::max(zoom, kViewerMinZoom), kViewerMaxZoom);
}

ViewerLayout viewer_layout(int w, int h, int64_t sheet_w, int64_t sheet_h, int zoom) {
  ViewerLayout l;
  w = std::max(w, 0);
  h = std::max(h, 0);
  // The smallest widget with rulers is 33 x 51, which leaves a 17 x 17 view, just enough to pass
  // the test for scroll bars below.
  l.rulers = w > 2 * kViewerRuler && h > 2 * kViewerRuler + kViewerReadout;
  int vx = 0, vy = 0, vw = w, vh = h;
  if (l.rulers) {
    vx = vy = kViewerRuler;
    vw = w - kViewerRuler;
    vh = h - kViewerRuler - kViewerReadout;
    l.readout = ViewerRect{0, h - kViewerReadout, w, kViewerReadout};
  }
  // A bar takes room from the view, which can make the other axis too long
  // for it as well.
  const int64_t zw = sheet_w * zoom, zh = sheet_h * zoom;
  bool hbar = false, vbar = false;
  if (vw > 2 * kViewerBar && vh > 2 * kViewerBar) {
    hbar = zw > vw;
    vbar = zh > vh;
    // In a 100 x 100 view a zoomed sheet of 120 x 95 needs a horizontal bar; that leaves 92 rows,
    // so 95 needs a vertical bar too. At most one of these two lines can add a bar, so one pass
    // settles it.
    if (hbar && !vbar) vbar = zh > vh - kViewerBar;
    if (vbar && !hbar) hbar = zw > vw - kViewerBar;
  }
  if (hbar) vh -= kViewerBar;
  if (vbar) vw -= kViewerBar;
  l.view = ViewerRect{vx, vy, vw, vh};
  // Both bars use the already reduced view size, so with both shown they leave a free square in
  // the corner instead of overlapping.
  if (hbar) l.hbar = ViewerRect{vx, vy + vh, vw, kViewerBar};
  if (vbar) l.vbar = ViewerRect{vx + vw, vy, kViewerBar, vh};
  if (l.rulers) {
    // The rulers run on past the view, alongside the scroll bar's strip, so a position on a ruler
    // need not lie within the view's range.
    l.top_ruler = ViewerRect{vx, 0, w - vx, kViewerRuler};
    l.left_ruler = ViewerRect{0, vy, kViewerRuler, h - vy - kViewerReadout};
  }
  return l;
}

// Must run after a change of widget size, sheet size or zoom and before clamp(), whose limits come
// from layout_.view.
void ViewerView::relayout() {
  layout_ = viewer_layout(widget_w_, widget_h_, sheet_w_, sheet_h_, zoom_);
}

int64_t ViewerView::max_scroll_x() const {
  return std::max<int64_t>(0, sheet_w_ * zoom_ - layout_.view.w);
}

int64_t ViewerView::max_scroll_y() const {
  return std::max<int64_t>(0, sheet_h_ * zoom_ - layout_.view.h);
}

void ViewerView::clamp() {
  scroll_x_ = std::min(std::max<int64_t>(scroll_x_, 0), max_scroll_x());
  scroll_y_ = std::min(std::max<int64_t>(scroll_y_, 0), max_scroll_y());
}

void ViewerView::set_widget(int w, int h) {
  widget_w_ = std::max(w, 0);
  widget_h_ = std::max(h, 0);
  relayout();
  clamp();
}

void ViewerView::set_sheet(int64_t w, int64_t h) {
  sheet_w_ = std::max<int64_t>(w, 0);
  sheet_h_ = std::max<int64_t>(h, 0);
  relayout();
  // With no sheet the position waits for the next one: a sheet is released
  // before its successor is made.
  if (sheet_w_ == 0 || sheet_h_ == 0) return;
  // One axis out of range resets both, so a new sheet is never shown from a half-kept position.
  // The position is never negative here, so only the upper limits need a test.
  if (scroll_x_ > max_scroll_x() || scroll_y_ > max_scroll_y()) scroll_x_ = scroll_y_ = 0;
}

bool ViewerView::zoom_about(int zoom, int wx, int wy) {
  zoom = std::min(std::max(zoom, kViewerMinZoom), kViewerMaxZoom);
  if (zoom == zoom_) return false;
  // This reference follows layout_, so the pointer's offset has to be taken before relayout()
  // below.
  const ViewerRect& v = layout_.view;
  if (!in_view(wx, wy)) {
    wx = v.x + v.w / 2;
    wy = v.y + v.h / 2;
  }
  // The point under the pointer, in units of 1 / zoom_ sheet pixel, scaled
  // to the new zoom lands under the pointer again.
  const int64_t px = scroll_x_ + (wx - v.x), py = scroll_y_ + (wy - v.y);
  const int old = zoom_;
  zoom_ = zoom;
  relayout();
  // With the view at x 16, pointer at 116, scroll 50 and zoom 2 to 4: px is 150, scaled to 300,
  // less 100 gives scroll 200. Sheet column 75 is under the pointer before and after.
  scroll_x_ = floor_div(px * zoom, old) - (wx - layout_.view.x);
  scroll_y_ = floor_div(py * zoom, old) - (wy - layout_.view.y);
  // Near the sheet's edges the limits win, and the point may move away from the pointer.
  clamp();
  return true;
}

bool ViewerView::scroll_to(int64_t x, int64_t y) {
  const int64_t ox = scroll_x_, oy = scroll_y_;
  scroll_x_ = x;
  scroll_y_ = y;
  clamp();
  // Compares the clamped result, so a request past the end returns false when the view is already
  // there.
  return scroll_x_ != ox || scroll_y_ != oy;
}

bool ViewerView::scroll_by(int64_t dx, int64_t dy) {
  return scroll_to(scroll_x_ + dx, scroll_y_ + dy);
}

// The result is not limited to the sheet, so callers must check both ends. With zoom 4, scroll 10
// and the view at 16, widget column 20 gives 14 / 4 = 3.
int64_t ViewerView::sheet_x(int64_t wx) const {
  return floor_div(scroll_x_ + wx - layout_.view.x, zoom_);
}

int64_t ViewerView::sheet_y(int64_t wy) const {
  return floor_div(scroll_y_ + wy - layout_.view.y, zoom_);
}

int64_t ViewerView::widget_x(int64_t sx) const {
  return sx * zoom_ - scroll_x_ + layout_.view.x;
}

int64_t ViewerView::widget_y(int64_t sy) const {
  return sy * zoom_ - scroll_y_ + layout_.view.y;
}

bool ViewerView::in_view(int wx, int wy) const {
  const ViewerRect& v = layout_.view;
  // The far edges are excluded, so an empty view contains no point.
  return wx >= v.x && wx < v.x + v.w && wy >= v.y && wy < v.y + v.h;
}

ViewerSpan ViewerView::visible() const {
  const ViewerRect& v = layout_.view;
  if (v.w <= 0 || v.h <= 0) return ViewerSpan{0, 0, 0, 0};
  ViewerSpan s;
  s.x0 = std::min(sheet_x(v.x), sheet_w_);
  s.y0 = std::min(sheet_y(v.y), sheet_h_);
  // Looks up the last pixel inside the view and adds one for the exclusive end. At zoom 8 and
  // scroll 0, an 80-pixel view ends at column 79 / 8 + 1 = 10; asking at pixel 80 would give 11.
  s.x1 = std::min(sheet_x(v.x + v.w - 1) + 1, sheet_w_);
  s.y1 = std::min(sheet_y(v.y + v.h - 1) + 1, sheet_h_);
  return s;
}

ViewerThumb viewer_thumb(const ViewerView& view, bool horizontal) {
  const ViewerLayout& l = view.layout();
  const ViewerRect& bar = horizontal ? l.hbar : l.vbar;
  const int length = horizontal ? bar.w : bar.h;
  // Leaving here also protects the division by total: a bar exists only where the zoomed sheet has
  // a positive length.
  if (length <= 0) return ViewerThumb{0, 0};
  const int64_t total = (horizontal ? view.sheet_w() : view.sheet_h()) * view.zoom();
  const int64_t shown = horizontal ? l.view.w : l.view.h;
  const int64_t scroll = horizontal ? view.scroll_x() : view.scroll_y();
  const int64_t max = horizontal ? view.max_scroll_x() : view.max_scroll_y();
  // A thumb never shrinks below a size one can grab.
  const int len = static_cast<int>(
      std::min<int64_t>(length, std::max<int64_t>(kViewerBar * 2, length * shown / total)));
  // A 200-pixel bar with 200 of 800 pixels shown has a 50-pixel thumb and 150 pixels of travel, so
  // scroll 300 of 600 puts it at 75.
  const int pos = max > 0 ? static_cast<int>((length - len) * scroll / max) : 0;
  return ViewerThumb{pos, len};
}

int64_t viewer_scroll_for_thumb(const ViewerView& view, bool horizontal, int pos) {
  const ViewerLayout& l = view.layout();
  const int length = horizontal ? l.hbar.w : l.vbar.h;
  const ViewerThumb t = viewer_thumb(view, horizontal);
  const int64_t max = horizontal ? view.max_scroll_x() : view.max_scroll_y();
  // On a very short bar the minimum thumb fills the whole length, leaving no travel to divide by.
  if (length - t.len <= 0) return 0;
  pos = std::min(std::max(pos, 0), length - t.len);
  // Reverses viewer_thumb: position 75 of 150 with a maximum of 600 gives 300. Both directions
  // round down, so a round trip can lose a few pixels.
  return max * pos / (length - t.len);
}

ViewerRulerScale viewer_ruler_scale(int zoom, int label_w) {
  // A zoom of 0 would keep the label loop from ever reaching the room it needs.
  zoom = std::max(zoom, 1);
  // Two pixels between the tick and its label, four after it.
  const int64_t room = static_cast<int64_t>(label_w) + 6;
  int64_t label = 10;
  // Alternating factors give 10, 50, 100, 500. At zoom 1 a 24-pixel label needs 30, so labels fall
  // every 50. All of these are multiples of 10, so the tick search below ends at 5 at the latest.
  for (int i = 0; label * zoom < room; ++i) label *= (i % 2 == 0) ? 5 : 2;
  // Ticks at 1, 2 or 5 times a power of ten.
  for (int64_t base = 1;; base *= 10)
    for (int64_t m : {1, 2, 5})
      if (m * base * zoom >= 4 && label % (m * base) == 0) return ViewerRulerScale{m * base, label};
}

int viewer_label_width(int64_t scroll, int zoom, int length, int digit_w) {
  // Values grow along the ruler, so the coordinate at its end has the most digits.
  const int64_t last = floor_div(scroll + std::max(length, 0), std::max(zoom, 1));
  return digits(std::max<int64_t>(last, 0)) * digit_w;
}

std::vector<ViewerRulerMark> viewer_ruler_marks(int64_t scroll, int zoom, int length, int digit_w) {
  std::vector<ViewerRulerMark> marks;
  if (length <= 0 || zoom <= 0) return marks;
  const ViewerRulerScale s =
      viewer_ruler_scale(zoom, viewer_label_width(scroll, zoom, length, digit_w));
  // A halfway mark needs a tick to fall on it: label 50 with tick 5 gives 25, but with tick 2 none
  // lands on 25, and 0 turns the kind off.
  const int64_t half = s.label % 2 == 0 && (s.label / 2) % s.tick == 0 ? s.label / 2 : 0;
  // From the last label at or before the start, so its text shows there.
  int64_t v = floor_div(floor_div(scroll, zoom), s.label) * s.label;
  // Starting on a label with a tick that divides the spacing means no label is stepped over. At
  // scroll 130, zoom 1, label 50 and tick 5, it starts at 100, position -30; 105 to 125 are then
  // dropped.
  for (; v * zoom - scroll < length; v += s.tick) {
    const int64_t at = v * zoom - scroll;
    const int kind = v % s.label == 0 ? 2 : (half && v % half == 0) ? 1 : 0;
    if (at < 0 && kind != 2) continue;
    if (v < 0) continue;
    marks.push_back(ViewerRulerMark{static_cast<int>(at), v, kind});
  }
  return marks;
}

namespace {

// Needs lines sorted by top. The result points into the vector, or is null for a row above the
// first line, in a gap or below the last.
const ViewerLine* line_at(const std::vector<ViewerLine>& lines, int64_t sy) {
  // The lines are stacked in order, so the last one starting at or above
  // the row is the only candidate.
  auto it = std::upper_bound(lines.begin(), lines.end(), sy,
                             [](int64_t y, const ViewerLine& l) { return y < l.top; });
  if (it == lines.begin()) return nullptr;
  --it;
  return sy < it->top + it->height ? &*it : nullptr;
}

// Every conversion in f must take a long long. Arguments beyond those f uses are ignored, and text
// over 127 characters is cut.
std::string format(const char* f, long long a, long long b = 0, long long c = 0, long long d = 0) {
  char text[128];
  std::snprintf(text, sizeof text, f, a, b, c, d);
  return text;
}

}  // namespace

std::string viewer_readout_text(const ViewerView& view, const std::vector<ViewerLine>& lines,
                                const ViewerPixels& pixels, int wx, int wy, bool inside) {
  if (view.sheet_w() <= 0 || view.sheet_h() <= 0) return std::string();
  const std::string zoom = format("   zoom %lldx", view.zoom());
  const ViewerLayout& l = view.layout();
  auto in = [&](const ViewerRect& r) {
    return wx >= r.x && wx < r.x + r.w && wy >= r.y && wy < r.y + r.h;
  };
  // The extra test on the view's columns excludes the stretch of ruler above the vertical scroll
  // bar.
  if (inside && in(l.top_ruler) && wx >= l.view.x && wx < l.view.x + l.view.w)
    return format("X %lld", view.sheet_x(wx)) + zoom;
  if (inside && in(l.left_ruler) && wy >= l.view.y && wy < l.view.y + l.view.h)
    return format("Y %lld", view.sheet_y(wy)) + zoom;
  if (!inside || !view.in_view(wx, wy))
    return format("sheet %lld x %lld px", view.sheet_w(), view.sheet_h()) + zoom;

  const int64_t sx = view.sheet_x(wx), sy = view.sheet_y(wy);
  std::string text = format("X %lld  Y %lld", sx, sy);
  if (sx < 0 || sy < 0 || sx >= view.sheet_w() || sy >= view.sheet_h())
    return text + "   off the sheet" + zoom;
  if (const ViewerLine* line = line_at(lines, sy))
    text += format("   line %lld: x %lld y %lld from its origin,", line->number,
                   sx - line->origin_x, sy - line->origin_y) +
            format(" y %lld from its baseline", sy - line->baseline_y);
  // The pixel buffer may be smaller than the view's sheet, so it has its own bounds test; negative
  // coordinates have already returned above.
  if (pixels.data && sx < pixels.w && sy < pixels.h && pixels.depth >= 3) {
    const unsigned char* p = pixels.data + static_cast<size_t>(sy) * pixels.stride +
                             static_cast<size_t>(sx) * pixels.depth;
    const int a = pixels.depth >= 4 ? p[3] : 255;
    text += format("   RGBA %02llX %02llX %02llX ", p[0], p[1], p[2]) + format("%02llX", a);
  }
  return text + zoom;
}

// The caller must provide at least view.w * view.h * 3 bytes in out. An empty view writes nothing.
void viewer_paint(const ViewerView& view, const ViewerPixels& pixels, uint32_t background,
                  unsigned char* out) {
  const ViewerRect& v = view.layout().view;
  if (v.w <= 0 || v.h <= 0) return;
  const unsigned char bg[3] = {static_cast<unsigned char>(background >> 16),
                               static_cast<unsigned char>(background >> 8),
                               static_cast<unsigned char>(background)};
  const int zoom = view.zoom();
  const bool grid = zoom >= kViewerGridZoom;
  const int64_t w = std::min(pixels.w, view.sheet_w()), h = std::min(pixels.h, view.sheet_h());
  // Each view column's sheet column (-1 for none), worked out once.
  std::vector<int64_t> column(static_cast<size_t>(v.w));
  std::vector<unsigned char> grid_column(static_cast<size_t>(v.w));
  for (int i = 0; i < v.w; ++i) {
    const int64_t zx = view.scroll_x() + i;
    // The scroll position is never negative, so plain division matches sheet_x() here.
    const int64_t sx = zx / zoom;
    column[i] = pixels.data && sx < w ? sx : -1;
    grid_column[i] = grid && zx % zoom == 0;
  }
  const size_t row_bytes = static_cast<size_t>(v.w) * 3;
  // Matches neither a real row nor the -1 used for background rows.
  int64_t last_sy = -2;
  bool last_grid = false;
  for (int j = 0; j < v.h; ++j) {
    unsigned char* o = out + static_cast<size_t>(j) * row_bytes;
    const int64_t zy = view.scroll_y() + j;
    const int64_t sy = pixels.data && zy / zoom < h ? zy / zoom : -1;
    // Part of the repeat test because a square's first row differs from the rest: at zoom 8 its
    // first two rows are drawn and the next six copied.
    const bool grid_row = grid && zy % zoom == 0;
    // Rows of one sheet row repeat the row above: zooming costs copies.
    if (j > 0 && sy == last_sy && grid_row == last_grid) {
      std::memcpy(o, o - row_bytes, row_bytes);
      continue;
    }
    last_sy = sy;
    last_grid = grid_row;
    const unsigned char* src =
        sy >= 0 ? pixels.data + static_cast<size_t>(sy) * pixels.stride : nullptr;
    for (int i = 0; i < v.w; ++i, o += 3) {
      // Background pixels skip the grid step below, so the grid covers only the sheet.
      if (!src || column[i] < 0) {
        o[0] = bg[0];
        o[1] = bg[1];
        o[2] = bg[2];
        continue;
      }
      const unsigned char* p = src + static_cast<size_t>(column[i]) * pixels.depth;
      if (pixels.depth < 4 || p[3] == 255) {
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
      } else {
        // Adding 127 rounds to the nearest level: 201 at alpha 128 over 0 gives (25728 + 127) /
        // 255 = 101, where plain truncation gives 100.
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c)
          o[c] = static_cast<unsigned char>((p[c] * a + bg[c] * (255 - a) + 127) / 255);
      }
      // Shading follows blending, so the contrast is set against the colour actually shown.
      if (grid_row || grid_column[i])
        for (int c = 0; c < 3; ++c) o[c] = viewer_grid_shade(o[c]);
    }
  }
}
