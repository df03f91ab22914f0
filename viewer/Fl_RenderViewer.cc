#include "viewer/Fl_RenderViewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "imgkit/rgbimg.h"

namespace {

// The readout's guide lines and text: light red.
constexpr Fl_Color kReadoutColor = 0xff555500;

}  // namespace

int viewer_tick_length(int at, unsigned thickness) {
  if (at > 0 && at % 10 == 0) return static_cast<int>(static_cast<float>(thickness) * 0.75f);
  return static_cast<int>(thickness / 2);
}

bool viewer_readout_shown(int ex, int ey, int x, int y) {
  return ex > x && ey > y;
}

ReadoutGuide viewer_readout_text(int rx, int ry, unsigned rulerleft, unsigned rulertop, char* text,
                                 size_t size) {
  const int left = static_cast<int>(rulerleft);
  const int top = static_cast<int>(rulertop);
  if (rx > left && ry < top) {
    snprintf(text, size, "X = %d", rx);
    return ReadoutGuide::vertical;
  }
  if (rx < left && ry > top) {
    snprintf(text, size, "Y = %d", ry);
    return ReadoutGuide::horizontal;
  }
  snprintf(text, size, "X:Y = %d:%d", rx, ry);
  return ReadoutGuide::none;
}

ViewerRect viewer_readout_box(int ex, int ey, int tw, int th, int x, int y, int h,
                              unsigned rulerleft, unsigned rulertop) {
  const int left = static_cast<int>(rulerleft);
  const int top = static_cast<int>(rulertop);
  ViewerRect box{0, 0, tw + 5, th + 5};
  box.x = ex - box.w;
  box.y = ey + box.h / 2;
  if (box.x < x + left || box.x < 0) {
    box.x = x + left + 10;
    box.y -= 2 * box.h;
  }
  if (box.y < y + top) {
    box.y = y + top;
  } else if (box.y + box.h > y + h) {
    box.y -= 2 * box.h;
  }
  return box;
}

ViewerRect viewer_drawn_part(int img_w, int img_h, int ox, int oy, int avail_w, int avail_h) {
  const long long limit = kViewerMaxDisplayCoord;
  if (ox + static_cast<long long>(img_w) <= limit && oy + static_cast<long long>(img_h) <= limit)
    return ViewerRect{0, 0, img_w, img_h};
  const long long w =
      std::min({static_cast<long long>(img_w), static_cast<long long>(avail_w), limit - ox, limit});
  const long long h =
      std::min({static_cast<long long>(img_h), static_cast<long long>(avail_h), limit - oy, limit});
  if (w <= 0 || h <= 0) return ViewerRect{0, 0, 0, 0};
  return ViewerRect{0, 0, static_cast<int>(w), static_cast<int>(h)};
}

Fl_RenderViewer::Fl_RenderViewer(int x, int y, int w, int h)
    : Fl_Box(x, y, w, h),
      notifier(nullptr),
      drawlock(false),
      viewimg(nullptr),
      rulertop(10),
      rulerleft(10),
      rulerlinecolor(0xccccccff),
      rulerfillcolor(0x555555ff) {
  box(FL_NO_BOX);
  type(0);
  color(FL_BLACK);
  labelsize(12);
  labelcolor(FL_WHITE);
  label(nullptr);
  redraw();
}

Fl_RenderViewer::~Fl_RenderViewer() {
  discardimage();
}

void Fl_RenderViewer::releasepart() {
  // The view does not own the pixels, so deleting it frees only the view and
  // its display copy.
  delete viewpart;
  viewpart = nullptr;
}

void Fl_RenderViewer::setimage(Fl_RGB_Image* img) {
  if (!img) return;
  drawlock = true;
  discardimage();
  drawlock = false;
  viewimg = img;
  label(nullptr);
}

void Fl_RenderViewer::discardimage() {
  releasepart();
  rgbimg_discard(&viewimg);
}

void Fl_RenderViewer::draw() {
  if (drawlock) return;
  const int X = x(), Y = y(), W = w(), H = h();
  fl_push_clip(X, Y, W, H);
  const Fl_Color saved = fl_color();

  fl_color(color());
  fl_rectf(X, Y, W, H);

  const int top = static_cast<int>(rulertop);
  const int left = static_cast<int>(rulerleft);
  int ox = X, oy = Y;
  if (W > left && H > top) {
    fl_color(rulerfillcolor);
    fl_rectf(X, Y, W, top);
    fl_rectf(X, Y, left, H);
    fl_color(rulerlinecolor);
    fl_rect(X, Y, W, top);
    fl_rect(X, Y, left, H);
    for (int tx = X + left; tx < X + W; tx += 2)
      fl_line(tx, Y, tx, Y + viewer_tick_length(tx, rulertop));
    for (int ty = Y + top; ty < Y + H; ty += 2)
      fl_line(X, ty, X + viewer_tick_length(ty, rulerleft), ty);
    ox = X + left;
    oy = Y + top;
  }

  if (viewimg) {
    const ViewerRect part =
        viewer_drawn_part(viewimg->w(), viewimg->h(), ox, oy, X + W - ox, Y + H - oy);
    if (part.w == viewimg->w() && part.h == viewimg->h()) {
      viewimg->draw(ox, oy, viewimg->w(), viewimg->h(), 0, 0);
    } else if (part.w > 0 && part.h > 0) {
      // The toolkit makes a display copy of the whole image even to draw a
      // part of it, which the server refuses for a side this long, and its
      // clipping wraps coordinates past 16 bits and drops the whole drawing:
      // hand it a view of the visible part instead, over the same rows.
      if (!viewpart || viewpart->w() != part.w || viewpart->h() != part.h) {
        releasepart();
        viewpart = new Fl_RGB_Image(reinterpret_cast<const uchar*>(viewimg->data()[0]), part.w,
                                    part.h, viewimg->d(), viewimg->w() * viewimg->d());
      }
      viewpart->draw(ox, oy, part.w, part.h, 0, 0);
    }
  }

  const int ex = Fl::event_x(), ey = Fl::event_y();
  if (viewer_readout_shown(ex, ey, X, Y)) {
    fl_color(kReadoutColor);
    const ReadoutGuide guide =
        viewer_readout_text(ex - X, ey - Y, rulerleft, rulertop, coordtext, sizeof coordtext);
    if (guide == ReadoutGuide::vertical) fl_line(ex, Y, ex, Y + H);
    if (guide == ReadoutGuide::horizontal) fl_line(X, ey, X + W, ey);
    fl_font(FL_COURIER, 12);
    int tw = 0, th = 0;
    fl_measure(coordtext, tw, th, 0);
    if (tw > 0 && th > 0) {
      const ViewerRect box = viewer_readout_box(ex, ey, tw, th, X, Y, H, rulerleft, rulertop);
      fl_draw_box(FL_THIN_UP_BOX, box.x, box.y, box.w, box.h, color());
      fl_color(kReadoutColor);
      fl_draw(coordtext, box.x + 2, box.y + box.h - 5);
    }
  }

  Fl_Box::draw();
  fl_color(saved);
  fl_pop_clip();
  if (notifier) notifier->OnDrawComplete();
}

int Fl_RenderViewer::handle(int event) {
  const int standard = Fl_Box::handle(event);
  switch (event) {
    case FL_PUSH:
      take_focus();
      redraw();
      return 0;
    case FL_RELEASE:
      if (viewimg && notifier)
        notifier->OnMouseClick(this, std::max(Fl::event_x() - x(), 0),
                               std::max(Fl::event_y() - y(), 0), Fl::event_button());
      return 0;
    case FL_ENTER:
      return 1;
    case FL_LEAVE:
      if (notifier) notifier->OnMouseMove(this, 0, 0, 0);
      redraw();
      return 1;
    case FL_DRAG:
      return 0;
    case FL_KEYDOWN:
      if (notifier)
        notifier->OnKeyPressed(this, static_cast<unsigned short>(Fl::event_key()),
                               Fl::event_state() & FL_SHIFT, Fl::event_state() & FL_CTRL,
                               Fl::event_state() & FL_ALT);
      return 1;
    case FL_MOVE:
      if (notifier) notifier->OnMouseMove(this, Fl::event_x() - x(), Fl::event_y() - y(), 1);
      redraw();
      return 0;
    case FL_PASTE: {
      if (!notifier) return 0;
      // The notifier gets a copy it may keep using for the whole call, even
      // if it runs the event loop and the toolkit's own buffer changes.
      const char* text = Fl::event_text();
      const size_t length = text ? strlen(text) : 0;
      char* copy = new (std::nothrow) char[length + 1];
      if (copy) {
        if (length) memcpy(copy, text, length);
        copy[length] = '\0';
        notifier->OnDropText(this, copy);
        delete[] copy;
      }
      return 1;
    }
    case FL_MOUSEWHEEL:
      if (notifier) notifier->OnKeyPressed(this, 19, Fl::event_dx(), Fl::event_dy(), 0);
      return 0;
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      return notifier ? 1 : 0;
    default:
      return standard;
  }
}

void Fl_RenderViewer::resize(int x, int y, int w, int h) {
  Fl_Widget::resize(x, y, w, h);
  redraw();
}
