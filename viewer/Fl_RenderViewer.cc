/*
 * Shows a sheet image through a scrolled and zoomed view, and turns toolkit events into view
 * changes and reports to the notifier. handle() routes the events; scrolling and zooming change
 * only view_ and ask for a redraw, and draw() then rebuilds the picture from view_, the image and
 * the last tracked pointer. The scaled view is kept between draws and painted again only when its
 * key changes or the image is discarded. Pointer and layout coordinates are relative to the
 * widget, so x() and y() are added only when drawing.
 */
#include "viewer/Fl_RenderViewer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "imgkit/rgbimg.h"

namespace {

// The pointer's marks on the rulers: light red.
constexpr Fl_Color kMarkerColor = 0xff555500;
constexpr Fl_Color kReadoutTextColor = FL_WHITE;
constexpr Fl_Font kRulerFont = FL_HELVETICA;
constexpr Fl_Fontsize kRulerFontSize = 9;
// A fixed-width font keeps the readout's columns from shifting as the digits change.
constexpr Fl_Font kReadoutFont = FL_COURIER;
constexpr Fl_Fontsize kReadoutFontSize = 12;
// Tick lengths by kind: plain, halfway between labels, labelled.
constexpr int kTickLength[] = {3, 5, 8};

}  // namespace

Fl_RenderViewer::Fl_RenderViewer(int x, int y, int w, int h)
    : Fl_Box(x, y, w, h),
      notifier(nullptr),
      drawlock(false),
      viewimg(nullptr),
      rulerlinecolor(0xccccccff),
      rulerfillcolor(0x555555ff) {
  box(FL_NO_BOX);
  type(0);
  color(FL_BLACK);
  labelsize(12);
  labelcolor(FL_WHITE);
  label(nullptr);
  // view_ keeps its own copy of the widget's size, from which it lays out the parts; resize() has
  // to pass on every later change.
  view_.set_widget(w, h);
  redraw();
}

Fl_RenderViewer::~Fl_RenderViewer() {
  discardimage();
}

void Fl_RenderViewer::setimage(RgbImage* img) {
  setimage(img, std::vector<ViewerLine>());
}

void Fl_RenderViewer::setimage(RgbImage* img, std::vector<ViewerLine> lines) {
  if (!img) return;
  // While this is set draw() returns at once, so nothing is drawn from an image that is being
  // released.
  drawlock = true;
  discardimage();
  drawlock = false;
  viewimg = img;
  lines_ = std::move(lines);
  view_.set_sheet(img->w(), img->h());
  label(nullptr);
}

void Fl_RenderViewer::discardimage() {
  // PaintKey does not say which image was painted. Without this release, a new sheet at the same
  // scroll, zoom and size would be shown with the old sheet's pixels.
  release_painted();
  rgbimg_discard(&viewimg);
  lines_.clear();
  view_.set_sheet(0, 0);
}

void Fl_RenderViewer::zoom_about(int zoom, int wx, int wy) {
  if (view_.zoom_about(zoom, wx, wy)) redraw();
}

void Fl_RenderViewer::scroll_to(int64_t x, int64_t y) {
  if (view_.scroll_to(x, y)) redraw();
}

bool Fl_RenderViewer::scroll_by(int64_t dx, int64_t dy) {
  if (!view_.scroll_by(dx, dy)) return false;
  redraw();
  return true;
}

// Describes the image's memory without copying it, so the result must not be kept past
// discardimage(). Rows follow each other without gaps: a width of 100 at depth 4 gives a stride of
// 400 bytes.
ViewerPixels Fl_RenderViewer::pixels() const {
  // Grey images (depth 1 or 2) are not sheets; they show as background.
  if (!viewimg || viewimg->d() < 3 || !viewimg->pixels()) return ViewerPixels{nullptr, 0, 0, 4, 0};
  const int d = viewimg->d();
  const size_t stride = static_cast<size_t>(viewimg->w()) * d;
  return ViewerPixels{viewimg->pixels(), viewimg->w(), viewimg->h(), d, stride};
}

void Fl_RenderViewer::track_pointer() {
  pointer_x_ = Fl::event_x() - x();
  pointer_y_ = Fl::event_y() - y();
  pointer_inside_ = Fl::event_inside(this) != 0;
}

// ---------------------------------------------------------------------------
// Drawing

void Fl_RenderViewer::draw() {
  // Nothing has been clipped or coloured yet, so this early return has no state to restore and
  // sends no OnDrawComplete.
  if (drawlock) return;
  const int X = x(), Y = y(), W = w(), H = h();
  fl_push_clip(X, Y, W, H);
  const Fl_Color saved = fl_color();

  // The whole widget is filled first; where draw_sheet() returns early, this background is what
  // remains.
  fl_color(color());
  fl_rectf(X, Y, W, H);
  draw_sheet();
  const ViewerLayout& l = view_.layout();
  if (l.rulers) {
    draw_ruler(l.top_ruler, true);
    draw_ruler(l.left_ruler, false);
  }
  draw_bars();
  draw_readout();

  // With the FL_NO_BOX set in the constructor this paints no box over the sheet, only a label if
  // one is set.
  Fl_Box::draw();
  fl_color(saved);
  fl_pop_clip();
  // Reported last, when the colour and the clip region are back as they were before the draw.
  if (notifier) notifier->OnDrawComplete();
}

void Fl_RenderViewer::draw_sheet() {
  const ViewerRect& v = view_.layout().view;
  if (!viewimg || v.w <= 0 || v.h <= 0) return;
  // The colour may be a palette index: ask the toolkit for its RGB value.
  unsigned char r = 0, g = 0, b = 0;
  Fl::get_color(color(), r, g, b);
  const uint32_t background = static_cast<uint32_t>(r) << 16 | g << 8 | b;
  // Holds what the painted pixels depend on apart from the image itself. Anything new that changes
  // them must join the key, or a stale view is reused.
  const PaintKey key{view_.scroll_x(), view_.scroll_y(), view_.zoom(), v, background};
  // A redraw for the pointer alone reuses the toolkit's display copy of the
  // painted view; only a new view is painted and handed over again.
  if (!painted_image_ || !(key == painted_key_)) {
    // The old image points into painted_, so it goes before the buffer is resized or overwritten.
    release_painted();
    // Three bytes per pixel, widened before multiplying: a view of 800 by 600 takes 1440000 bytes.
    const size_t bytes = static_cast<size_t>(v.w) * v.h * 3;
    try {
      if (painted_.size() != bytes) painted_.assign(bytes, 0);
      viewer_paint(view_, pixels(), background, painted_.data());
      painted_image_ = new Fl_RGB_Image(painted_.data(), v.w, v.h, 3);
    } catch (const std::bad_alloc&) {
      // No room for the view's pixels: the background shows instead.
      painted_.clear();
      // painted_image_ is still null here, so the next draw tries again.
      return;
    }
    painted_key_ = key;
  }
  painted_image_->draw(x() + v.x, y() + v.y);
}

void Fl_RenderViewer::release_painted() {
  // The image is a view of painted_: deleting it frees only its display copy.
  delete painted_image_;
  painted_image_ = nullptr;
}

// Draws either ruler with the same steps: "along" is x for the top one and y for the left one.
// Mark positions count from the ruler's start, and the ticks grow from the edge that touches the
// view.
void Fl_RenderViewer::draw_ruler(const ViewerRect& r, bool top) {
  const ViewerRect& v = view_.layout().view;
  const int X = x() + r.x, Y = y() + r.y;
  fl_color(rulerfillcolor);
  fl_rectf(X, Y, r.w, r.h);
  fl_color(rulerlinecolor);
  // The edge along the view, and the ticks standing on it.
  if (top) {
    fl_xyline(X, Y + r.h - 1, X + r.w - 1);
  } else {
    fl_yxline(X + r.w - 1, Y, Y + r.h - 1);
  }
  // Limits marks and labels to the view's length, so that they cannot run on past its end. It is
  // popped at the end of the method.
  fl_push_clip(X, Y, top ? v.w : r.w, top ? r.h : v.h);
  fl_font(kRulerFont, kRulerFontSize);
  // The measured digit width goes into the choice of marks; it depends on the font set just above,
  // and is at least 1.
  const int digit_w = std::max(1, static_cast<int>(fl_width("0") + 0.5));
  const int64_t scroll = top ? view_.scroll_x() : view_.scroll_y();
  const int length = top ? v.w : v.h;
  char text[24];
  for (const ViewerRulerMark& m : viewer_ruler_marks(scroll, view_.zoom(), length, digit_w)) {
    // The kind is used as an index, so it must be 0, 1 or 2; only kind 2 gets a number below.
    const int len = kTickLength[m.kind];
    if (top) {
      // Both ends are drawn: with a ruler 20 high and a length of 8, the tick covers rows 12 to
      // 19.
      fl_yxline(X + m.at, Y + r.h - len, Y + r.h - 1);
    } else {
      fl_xyline(X + r.w - len, Y + m.at, X + r.w - 1);
    }
    if (m.kind != 2) continue;
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(m.value));
    if (top) {
      fl_draw(text, X + m.at + 2, Y + 9);
    } else {
      // Read downwards, beside the tick, like the top ruler's labels.
      fl_draw(270, text, X + 3, Y + m.at + 2);
    }
  }
  // The pointer's sheet pixel, its whole width at the zoom.
  if (pointer_inside_ && viewimg && view_.in_view(pointer_x_, pointer_y_)) {
    fl_color(kMarkerColor);
    const int z = view_.zoom();
    if (top) {
      // Going to the sheet pixel and back gives the place where that pixel starts, not where the
      // pointer is within it. Subtracting v.x turns it into a distance along the ruler.
      const int at = static_cast<int>(view_.widget_x(view_.sheet_x(pointer_x_))) - v.x;
      fl_rectf(X + at, Y + r.h - 5, z, 5);
    } else {
      const int at = static_cast<int>(view_.widget_y(view_.sheet_y(pointer_y_))) - v.y;
      fl_rectf(X + r.w - 5, Y + at, 5, z);
    }
  }
  fl_pop_clip();
}

void Fl_RenderViewer::draw_bars() {
  const ViewerLayout& l = view_.layout();
  for (bool horizontal : {true, false}) {
    const ViewerRect& bar = horizontal ? l.hbar : l.vbar;
    // A direction without a scroll bar has an empty rectangle.
    if (bar.w <= 0 || bar.h <= 0) continue;
    const ViewerThumb t = viewer_thumb(view_, horizontal);
    fl_color(rulerfillcolor);
    fl_rectf(x() + bar.x, y() + bar.y, bar.w, bar.h);
    fl_color(rulerlinecolor);
    if (horizontal) {
      // The thumb is inset by 2 on both long sides, so a bar 10 high shows a thumb 6 high.
      fl_rectf(x() + bar.x + t.pos, y() + bar.y + 2, t.len, bar.h - 4);
    } else {
      fl_rectf(x() + bar.x + 2, y() + bar.y + t.pos, bar.w - 4, t.len);
    }
  }
}

void Fl_RenderViewer::draw_readout() {
  // The text is made before the strip's size is checked, so readout() is up to date even when
  // there is no room to draw it.
  readout_ = viewer_readout_text(view_, lines_, pixels(), pointer_x_, pointer_y_, pointer_inside_);
  if (readout_extra && viewimg && pointer_inside_ && view_.in_view(pointer_x_, pointer_y_)) {
    const int64_t sx = view_.sheet_x(pointer_x_), sy = view_.sheet_y(pointer_y_);
    // The view can be larger than the sheet; the owner's function is asked only about pixels that
    // exist.
    if (sx >= 0 && sy >= 0 && sx < view_.sheet_w() && sy < view_.sheet_h())
      readout_ += readout_extra(sx, sy);
  }
  const ViewerRect& r = view_.layout().readout;
  if (r.w <= 0 || r.h <= 0) return;
  fl_color(rulerfillcolor);
  fl_rectf(x() + r.x, y() + r.y, r.w, r.h);
  if (readout_.empty()) return;
  fl_color(kReadoutTextColor);
  fl_font(kReadoutFont, kReadoutFontSize);
  fl_draw(readout_.c_str(), x() + r.x + 4, y() + r.y + r.h - 5);
}

// ---------------------------------------------------------------------------
// Events

void Fl_RenderViewer::press() {
  track_pointer();
  const int button = Fl::event_button();
  drag_x_ = pointer_x_;
  drag_y_ = pointer_y_;
  // The scroll position at the press is kept with the pointer's, because drag() works out a pan
  // from these two and not from the previous event.
  drag_scroll_x_ = view_.scroll_x();
  drag_scroll_y_ = view_.scroll_y();
  // Tested before the scroll bars, so a pan can start anywhere in the widget, even on a bar.
  if (button == FL_MIDDLE_MOUSE ||
      (button == FL_LEFT_MOUSE && (space_down_ || Fl::event_key(' ')))) {
    drag_ = Drag::pan;
    return;
  }
  if (button != FL_LEFT_MOUSE) return;
  const ViewerLayout& l = view_.layout();
  for (bool horizontal : {true, false}) {
    const ViewerRect& bar = horizontal ? l.hbar : l.vbar;
    // The far edges are excluded, so an empty bar can never be hit.
    if (pointer_x_ < bar.x || pointer_x_ >= bar.x + bar.w || pointer_y_ < bar.y ||
        pointer_y_ >= bar.y + bar.h)
      continue;
    const ViewerThumb t = viewer_thumb(view_, horizontal);
    const int along = horizontal ? pointer_x_ - bar.x : pointer_y_ - bar.y;
    if (along >= t.pos && along < t.pos + t.len) {
      // For a thumb drag, drag_x_ and drag_y_ change meaning: both hold the offset inside the
      // thumb instead of the pointer's position.
      drag_ = horizontal ? Drag::hthumb : Drag::vthumb;
      // Where the thumb was grabbed, so that it does not jump.
      drag_x_ = drag_y_ = along - t.pos;
    } else {
      // A press beside the thumb scrolls by one view length towards the pointer. drag_ stays none,
      // so moving on with the button held does not scroll.
      const int page = horizontal ? l.view.w : l.view.h;
      const int sign = along < t.pos ? -1 : 1;
      scroll_by(horizontal ? sign * page : 0, horizontal ? 0 : sign * page);
    }
  }
}

void Fl_RenderViewer::drag() {
  track_pointer();
  const ViewerLayout& l = view_.layout();
  switch (drag_) {
    case Drag::pan:
      // The sheet follows the pointer: pressed at x 200 with scroll 500 and moved to 150, it asks
      // for 500 - (150 - 200) = 550. Starting from the press each time means that clamping at an
      // edge adds up no error.
      scroll_to(drag_scroll_x_ - (pointer_x_ - drag_x_), drag_scroll_y_ - (pointer_y_ - drag_y_));
      break;
    case Drag::hthumb:
      // The grab offset is taken off to get the thumb's start: grabbed 12 into the thumb and now
      // 52 along the bar, it asks for the scroll that puts the thumb at 40.
      scroll_to(viewer_scroll_for_thumb(view_, true, pointer_x_ - l.hbar.x - drag_x_),
                view_.scroll_y());
      break;
    case Drag::vthumb:
      scroll_to(view_.scroll_x(),
                viewer_scroll_for_thumb(view_, false, pointer_y_ - l.vbar.y - drag_y_));
      break;
    case Drag::none:
      break;
  }
}

// Returns whether the key was used; handle() passes a false on, which lets the toolkit offer the
// key elsewhere.
bool Fl_RenderViewer::key() {
  const int k = Fl::event_key();
  const ViewerRect& v = view_.layout().view;
  // A page leaves one step of the old view visible, but is never less than a step: a view 600 high
  // moves by 560, one 60 high by 40.
  const int page = std::max(v.h - kScrollStep, kScrollStep);
  // Zoom keys act about the pointer when it is over the view.
  const int px = pointer_inside_ ? pointer_x_ : -1, py = pointer_inside_ ? pointer_y_ : -1;
  switch (k) {
    case FL_Left:
      scroll_by(-kScrollStep, 0);
      break;
    case FL_Right:
      scroll_by(kScrollStep, 0);
      break;
    case FL_Up:
      scroll_by(0, -kScrollStep);
      break;
    case FL_Down:
      scroll_by(0, kScrollStep);
      break;
    case FL_Page_Up:
      scroll_by(0, -page);
      break;
    case FL_Page_Down:
      scroll_by(0, page);
      break;
    case FL_Home:
      scroll_to(0, 0);
      break;
    case FL_End:
      scroll_to(0, view_.max_scroll_y());
      break;
    case '+':
    case '=':
    case FL_KP + '+':
      zoom_about(viewer_next_zoom(view_.zoom(), 1), px, py);
      break;
    case '-':
    case FL_KP + '-':
      zoom_about(viewer_next_zoom(view_.zoom(), -1), px, py);
      break;
    case '0':
    case FL_KP + '0':
      zoom_about(1, px, py);
      break;
    case ' ':
      // Remembered until the key is released, so that press() can take a left button press as a
      // pan.
      space_down_ = true;
      break;
    default:
      return false;
  }
  return true;
}

void Fl_RenderViewer::wheel() {
  track_pointer();
  const int dx = Fl::event_dx(), dy = Fl::event_dy();
  const int state = Fl::event_state();
  // Ctrl is tested first, so with Shift held as well the wheel still zooms.
  if (state & FL_CTRL) {
    // Away from the user zooms in.
    if (dy != 0) zoom_about(viewer_next_zoom(view_.zoom(), -dy), pointer_x_, pointer_y_);
  } else if (state & FL_SHIFT) {
    // The toolkit may have turned the steps sideways already.
    scroll_by(static_cast<int64_t>(dx != 0 ? dx : dy) * kScrollStep, 0);
  } else {
    // With a step of 40, three notches down scroll by 120.
    scroll_by(static_cast<int64_t>(dx) * kScrollStep, static_cast<int64_t>(dy) * kScrollStep);
  }
}

void Fl_RenderViewer::paste() {
  // The notifier gets a copy it may keep using for the whole call, even if
  // it runs the event loop and the toolkit's own buffer changes. The
  // toolkit's buffer holds event_length() bytes and need not end in a zero.
  const char* text = Fl::event_text();
  const int n = Fl::event_length();
  // A null text or a length of zero or less becomes an empty string, which is still reported.
  const size_t length = text && n > 0 ? static_cast<size_t>(n) : 0;
  char* copy = new (std::nothrow) char[length + 1];
  // Without memory for the copy, the text is dropped without a report.
  if (!copy) return;
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  // There is no null check here: handle() calls paste() only when a notifier is set.
  notifier->OnDropText(this, copy);
  delete[] copy;
}

int Fl_RenderViewer::handle(int event) {
  // The base class sees each event first, but its answer counts only for key releases and for
  // events not listed below.
  const int standard = Fl_Box::handle(event);
  switch (event) {
    case FL_PUSH:
      take_focus();
      press();
      redraw();
      // Claiming the press is what makes the toolkit send the drags and the release that follow to
      // this widget.
      return 1;
    case FL_RELEASE:
      drag_ = Drag::none;
      if (viewimg && notifier)
        notifier->OnMouseClick(this, std::max(Fl::event_x() - x(), 0),
                               std::max(Fl::event_y() - y(), 0), Fl::event_button());
      return 0;
    case FL_ENTER:
      track_pointer();
      return 1;
    case FL_LEAVE:
      // The last position stays, but the cleared flag removes the ruler marks and stops the zoom
      // keys from using it.
      pointer_inside_ = false;
      if (notifier) notifier->OnMouseMove(this, 0, 0, 0);
      redraw();
      return 1;
    case FL_DRAG:
      drag();
      redraw();
      return drag_ != Drag::none ? 1 : 0;
    case FL_KEYDOWN:
      // The owner hears of the key before key() acts on it, so it still sees the old scroll and
      // zoom.
      if (notifier)
        notifier->OnKeyPressed(this, static_cast<unsigned short>(Fl::event_key()),
                               Fl::event_state() & FL_SHIFT, Fl::event_state() & FL_CTRL,
                               Fl::event_state() & FL_ALT);
      // Keys the viewer has no use for go on to the window's shortcuts.
      return key() ? 1 : 0;
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Taking the focus is what lets the keys scroll and zoom.
      return 1;
    case FL_KEYUP:
      if (Fl::event_key() == ' ') space_down_ = false;
      return standard;
    case FL_MOVE:
      track_pointer();
      if (notifier) notifier->OnMouseMove(this, Fl::event_x() - x(), Fl::event_y() - y(), 1);
      // Needed for the ruler marks and the readout, which follow the pointer; the painted sheet is
      // reused.
      redraw();
      return 0;
    case FL_PASTE:
      if (!notifier) return 0;
      paste();
      return 1;
    case FL_MOUSEWHEEL:
      if (notifier) notifier->OnKeyPressed(this, FL_MOUSEWHEEL, Fl::event_dx(), Fl::event_dy(), 0);
      wheel();
      return 1;
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      // Accepting the drag makes the toolkit deliver the dropped text as FL_PASTE. Without a
      // notifier nobody could receive it, so it is refused.
      return notifier ? 1 : 0;
    default:
      return standard;
  }
}

// The new size must reach view_ before the next draw, since bars, rulers and view rectangle come
// from its layout. The painted view needs no release here: its rectangle is part of the key.
void Fl_RenderViewer::resize(int x, int y, int w, int h) {
  Fl_Widget::resize(x, y, w, h);
  view_.set_widget(w, h);
  redraw();
}
