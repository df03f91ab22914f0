// The render viewer: its display-free drawing rules checked directly, its
// event handling through Fl_Widget::handle, and what it puts on screen read
// back from a real double-buffered window.
//
// The window cases run on an Xvfb started by this program, so that windows of
// tests running in parallel can neither cover the pixels read back nor move
// the pointer; the pointer is parked in the far corner of that screen, away
// from every test window.
#include "viewer/Fl_RenderViewer.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include "imgkit/rgbimg.h"
#include "test_helpers.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <FL/x.H>

namespace {

constexpr unsigned kRulerLine = 0xcccccc;
constexpr unsigned kRulerFill = 0x555555;
constexpr unsigned kReadout = 0xff5555;
// The window around the viewer: a colour the viewer never draws, so that
// anything drawn outside the viewer shows.
constexpr Fl_Color kWindowColor = 0x20406000;
constexpr unsigned kWindowRGB = 0x204060;

// Each case prints as the reason given in its row, which also names it in
// the test list.

// ---------------------------------------------------------------------------
// Display-free rules

struct TickCase {
  int at;
  unsigned thickness;
  int length;
  const char* why;
};
void PrintTo(const TickCase& c, std::ostream* os) {
  *os << c.why;
}
constexpr TickCase kTickCases[] = {
    {10, 10, 7, "first positive multiple of 10"},
    {12, 10, 5, "even, not a multiple of 10"},
    {0, 10, 5, "0 is a multiple of 10 but not positive"},
    {-10, 10, 5, "negative multiples of 10 get the short tick"},
    {1230, 10, 7, "far along the strip"},
    {20, 9, 6, "trunc(9 * 0.75) = 6, short tick 9 / 2 = 4"},
    {22, 9, 4, "odd thickness: integer half"},
};

class TickLength : public testing::TestWithParam<TickCase> {};

TEST_P(TickLength, FollowsWindowCoordinate) {
  const TickCase& c = GetParam();
  EXPECT_EQ(viewer_tick_length(c.at, c.thickness), c.length) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, TickLength, testing::ValuesIn(kTickCases));

struct TextCase {
  int rx, ry;
  ReadoutGuide guide;
  const char* text;
  const char* why;
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.why;
}
constexpr TextCase kTextCases[] = {
    {50, 5, ReadoutGuide::vertical, "X = 50", "over the top ruler"},
    {5, 50, ReadoutGuide::horizontal, "Y = 50", "over the left ruler"},
    {10, 5, ReadoutGuide::none, "X:Y = 10:5", "on the left strip's edge, inside the top strip"},
    {5, 5, ReadoutGuide::none, "X:Y = 5:5", "the corner square"},
    {50, 10, ReadoutGuide::none, "X:Y = 50:10", "on the top strip's lower edge"},
    {80, 60, ReadoutGuide::none, "X:Y = 80:60", "over the image area"},
    {1234, 3, ReadoutGuide::vertical, "X = 1234", "beyond the right edge after leaving"},
};

class ReadoutText : public testing::TestWithParam<TextCase> {};

TEST_P(ReadoutText, TextAndGuide) {
  const TextCase& c = GetParam();
  char text[100];
  EXPECT_EQ(viewer_readout_text(c.rx, c.ry, 10, 10, text, sizeof text), c.guide) << c.why;
  EXPECT_STREQ(text, c.text) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ReadoutText, testing::ValuesIn(kTextCases));

TEST(ReadoutText, CutToTheBuffer) {
  char text[6];
  viewer_readout_text(12345, 67890, 10, 10, text, sizeof text);
  EXPECT_STREQ(text, "X:Y =");
}

struct ShownCase {
  int ex, ey;
  bool shown;
  const char* why;
};
void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.why;
}
// Widget at window (20, 30).
constexpr ShownCase kShownCases[] = {
    {20, 70, false, "exactly on the left edge"},
    {60, 30, false, "exactly on the top edge"},
    {21, 31, true, "just inside the corner"},
    {900, 900, true, "beyond the right and bottom edges: the last position stays"},
    {15, 70, false, "left of the widget"},
    {60, 25, false, "above the widget"},
};

class ReadoutShown : public testing::TestWithParam<ShownCase> {};

TEST_P(ReadoutShown, RightOfAndBelowTheCorner) {
  const ShownCase& c = GetParam();
  EXPECT_EQ(viewer_readout_shown(c.ex, c.ey, 20, 30), c.shown) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ReadoutShown, testing::ValuesIn(kShownCases));

struct BoxCase {
  int ex, ey, x, y;
  ViewerRect box;
  const char* why;
};
void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.why;
}
// A 42 x 14 text makes a 47 x 19 box; the widget is 100 high, rulers 10.
constexpr BoxCase kBoxCases[] = {
    {150, 70, 20, 30, {103, 79, 47, 19}, "left of the pointer, half its height below"},
    {60, 70, 20, 30, {40, 41, 47, 19}, "would start left of the ruler: right of it and up"},
    {60, 45, 20, 30, {40, 40, 47, 19}, "moved up into the top ruler: kept below it"},
    {150, 30, 20, 30, {103, 40, 47, 19}, "would reach into the top ruler"},
    {150, 31, 20, 30, {103, 40, 47, 19}, "exactly at the top ruler's lower edge"},
    {150, 102, 20, 30, {103, 111, 47, 19}, "its bottom exactly on the widget's bottom edge"},
    {150, 103, 20, 30, {103, 74, 47, 19}, "would pass the bottom edge: above the pointer"},
    {20, 70, -100, 30, {-80, 41, 47, 19}, "right of the ruler but left of the window"},
};

class ReadoutBox : public testing::TestWithParam<BoxCase> {};

TEST_P(ReadoutBox, Placement) {
  const BoxCase& c = GetParam();
  const ViewerRect box = viewer_readout_box(c.ex, c.ey, 42, 14, c.x, c.y, 100, 10, 10);
  EXPECT_EQ(box.x, c.box.x) << c.why;
  EXPECT_EQ(box.y, c.box.y) << c.why;
  EXPECT_EQ(box.w, c.box.w) << c.why;
  EXPECT_EQ(box.h, c.box.h) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ReadoutBox, testing::ValuesIn(kBoxCases));

struct PartCase {
  int img_w, img_h, ox, oy, avail_w, avail_h;
  int w, h;
  const char* why;
};
void PrintTo(const PartCase& c, std::ostream* os) {
  *os << c.why;
}
// A 200 x 100 viewer at window (20, 30): image origin (30, 40), 190 x 90 of
// it visible.
constexpr PartCase kPartCases[] = {
    {300, 200, 30, 40, 190, 90, 300, 200, "ordinary sheet: drawn whole, its display copy reused"},
    {32737, 50, 30, 40, 190, 90, 32737, 50, "ends exactly at the last 16-bit coordinate"},
    {32738, 50, 30, 40, 190, 90, 190, 50, "one pixel further: the visible part"},
    {32767, 50, 30, 40, 190, 90, 190, 50, "fits a display copy, but its far edge passes 16 bits"},
    {32767, 50, 0, 0, 200, 100, 32767, 50, "the same at the window's corner: whole"},
    {40000, 50, 30, 40, 190, 90, 190, 50, "wide sheet"},
    {50, 40000, 30, 40, 190, 90, 50, 90, "tall sheet"},
    {40000, 40000, 30, 40, 190, 90, 190, 90, "both sides too long"},
    {40000, 50, 30, 40, 0, 90, 0, 0, "nothing visible"},
    {40000, 50, 30, 40, -3, 90, 0, 0, "widget narrower than its ruler"},
    {40000, 50, 30, 40, 50000, 90, 32737, 50, "a widget reaching past 16 bits"},
};

class DrawnPart : public testing::TestWithParam<PartCase> {};

TEST_P(DrawnPart, Size) {
  const PartCase& c = GetParam();
  const ViewerRect part = viewer_drawn_part(c.img_w, c.img_h, c.ox, c.oy, c.avail_w, c.avail_h);
  EXPECT_EQ(part.w, c.w) << c.why;
  EXPECT_EQ(part.h, c.h) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, DrawnPart, testing::ValuesIn(kPartCases));

// ---------------------------------------------------------------------------
// Images with a distinct value in every channel of every pixel, so that a
// swapped channel, a wrong stride or a shifted origin shows.

unsigned pattern(int x, int y) {
  const unsigned r = (x * 7 + 3) & 0xff;
  const unsigned g = (y * 5 + 101) & 0xff;
  const unsigned b = (x * 3 + y * 11 + 29) & 0xff;
  return r << 16 | g << 8 | b;
}

Fl_RGB_Image* patterned(int w, int h) {
  Fl_RGB_Image* img = rgbimg_create(w, h, 4, 0x000000ff);
  unsigned char* p =
      const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(img->data()[0]));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 4) {
      const unsigned c = pattern(x, y);
      p[0] = c >> 16;
      p[1] = (c >> 8) & 0xff;
      p[2] = c & 0xff;
    }
  return img;
}

// ---------------------------------------------------------------------------
// Ownership: what the viewer holds, and (through LeakSanitizer) that every
// image it was given is released exactly once.

TEST(ViewerOwnership, SetimageReplacesAndNullKeeps) {
  Fl_RenderViewer viewer(0, 0, 100, 80);
  EXPECT_EQ(viewer.image(), nullptr);
  Fl_RGB_Image* a = rgbimg_create(13, 17, 4, 0x11223344);
  Fl_RGB_Image* b = rgbimg_create(17, 13, 4, 0x55667788);
  viewer.setimage(a);
  EXPECT_EQ(viewer.image(), a);
  viewer.setimage(b);  // releases a
  EXPECT_EQ(viewer.image(), b);
  viewer.setimage(nullptr);
  EXPECT_EQ(viewer.image(), b);
}  // the destructor releases b

TEST(ViewerOwnership, DiscardLeavesNoImage) {
  Fl_RenderViewer viewer(0, 0, 100, 80);
  viewer.setimage(rgbimg_create(13, 17, 4, 0x11223344));
  viewer.discardimage();
  EXPECT_EQ(viewer.image(), nullptr);
  viewer.discardimage();  // nothing left to release
  EXPECT_EQ(viewer.image(), nullptr);
  viewer.setimage(rgbimg_create(13, 17, 3, 0x11223344));
  EXPECT_NE(viewer.image(), nullptr);
}

TEST(ViewerOwnership, ConstructorSettings) {
  Fl_RenderViewer viewer(3, 4, 100, 80);
  EXPECT_EQ(viewer.box(), FL_NO_BOX);
  EXPECT_EQ(viewer.type(), 0);
  EXPECT_EQ(viewer.color(), FL_BLACK);
  EXPECT_EQ(viewer.labelsize(), 12);
  EXPECT_EQ(viewer.labelcolor(), FL_WHITE);
  EXPECT_EQ(viewer.label(), nullptr);
  EXPECT_EQ(viewer.notifier, nullptr);
  EXPECT_EQ(viewer.damage() & FL_DAMAGE_ALL, FL_DAMAGE_ALL);
}

// ---------------------------------------------------------------------------
// Events, through Fl_Widget::handle with the toolkit's event state set as the
// event loop sets it.

struct Recorder : Fl_RenderViewerNotifier {
  std::vector<std::string> calls;
  const char* dropped = nullptr;  // the address OnDropText was given
  int draws = 0;

  void add(const char* name, std::initializer_list<int> values) {
    std::string line = name;
    for (int v : values) line += " " + std::to_string(v);
    calls.push_back(line);
  }
  void OnMouseMove(Fl_RenderViewer*, int x, int y, int inside) override {
    add("move", {x, y, inside});
  }
  void OnMouseClick(Fl_RenderViewer*, int x, int y, int button) override {
    add("click", {x, y, button});
  }
  void OnKeyPressed(Fl_RenderViewer*, unsigned short key, int shift, int ctrl, int alt) override {
    add("key", {key, shift, ctrl, alt});
  }
  void OnDropText(Fl_RenderViewer*, const char* text) override {
    dropped = text;
    calls.push_back(std::string("drop ") + text);
  }
  void OnDrawComplete() override { ++draws; }
};

struct EventCase {
  int event;
  int ex, ey;  // window coordinates; the viewer is at (20, 30)
  int keysym;  // key code, or FL_Button + button
  int state;
  int dx, dy;
  const char* text;
  bool image;
  bool notifier;
  int result;
  const char* calls;  // the reports, joined by "|"
  const char* why;
};
void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.why;
}
constexpr EventCase kEventCases[] = {
    {FL_RELEASE, 60, 42, FL_Button + 1, 0, 0, 0, "", true, true, 0, "click 40 12 1",
     "left button released over the image"},
    {FL_RELEASE, 5, 10, FL_Button + 3, 0, 0, 0, "", true, true, 0, "click 0 0 3",
     "released left of and above the widget: raised to 0"},
    {FL_RELEASE, 25, 10, FL_Button + 2, 0, 0, 0, "", true, true, 0, "click 5 0 2",
     "only the negative coordinate is raised"},
    {FL_RELEASE, 60, 42, FL_Button + 1, 0, 0, 0, "", false, true, 0, "",
     "no image shown: nothing reported"},
    {FL_RELEASE, 60, 42, FL_Button + 1, 0, 0, 0, "", true, false, 0, "", "no notifier"},
    {FL_PUSH, 60, 42, FL_Button + 1, 0, 0, 0, "", true, true, 0, "", "press: focus, no report"},
    {FL_ENTER, 60, 42, 0, 0, 0, 0, "", false, true, 1, "", "entering asks for move events"},
    {FL_LEAVE, 60, 42, 0, 0, 0, 0, "", false, true, 1, "move 0 0 0", "leaving"},
    {FL_LEAVE, 60, 42, 0, 0, 0, 0, "", false, false, 1, "", "leaving without notifier"},
    {FL_DRAG, 60, 42, 0, 0, 0, 0, "", true, true, 0, "", "drag: nothing"},
    {FL_MOVE, 70, 35, 0, 0, 0, 0, "", false, true, 0, "move 50 5 1", "move over the top ruler"},
    {FL_MOVE, 10, 35, 0, 0, 0, 0, "", false, true, 0, "move -10 5 1",
     "move reports are not raised"},
    {FL_KEYDOWN, 60, 42, 'a', FL_SHIFT, 0, 0, "", false, true, 1, "key 97 65536 0 0",
     "Shift+A: the unshifted key and the raw shift bit"},
    {FL_KEYDOWN, 60, 42, FL_Escape, FL_CTRL | FL_ALT | FL_CAPS_LOCK, 0, 0, "", false, true, 1,
     "key 65307 0 262144 524288", "only shift, ctrl and alt pass, each as its own bit"},
    {FL_KEYDOWN, 60, 42, 0x1ff0d, 0, 0, 0, "", false, true, 1, "key 65293 0 0 0",
     "the key is cut to 16 bits"},
    {FL_KEYDOWN, 60, 42, 'a', 0, 0, 0, "", false, false, 1, "", "key without notifier"},
    {FL_KEYUP, 60, 42, 'a', 0, 0, 0, "", false, true, 0, "", "key up: the box's answer"},
    {FL_MOUSEWHEEL, 60, 42, 0, 0, 0, 1, "", false, true, 0, "key 19 0 1 0",
     "one notch towards the user"},
    {FL_MOUSEWHEEL, 60, 42, 0, 0, 0, -1, "", false, true, 0, "key 19 0 -1 0",
     "one notch away from the user"},
    {FL_MOUSEWHEEL, 60, 42, 0, FL_CTRL, 2, 0, "", false, true, 0, "key 19 2 0 0",
     "sideways steps in the shift slot"},
    {FL_PASTE, 60, 42, 0, 0, 0, 0, "file:///tmp/a%20b.ttf\n", false, true, 1,
     "drop file:///tmp/a%20b.ttf\n", "a dropped file"},
    {FL_PASTE, 60, 42, 0, 0, 0, 0, "", false, true, 1, "drop ", "empty text is passed on"},
    {FL_PASTE, 60, 42, 0, 0, 0, 0, "x.ttf", false, false, 0, "", "no notifier: drop refused"},
    {FL_DND_ENTER, 60, 42, 0, 0, 0, 0, "", false, true, 1, "", "drag enters"},
    {FL_DND_DRAG, 60, 42, 0, 0, 0, 0, "", false, true, 1, "", "drag moves"},
    {FL_DND_LEAVE, 60, 42, 0, 0, 0, 0, "", false, true, 1, "", "drag leaves"},
    {FL_DND_RELEASE, 60, 42, 0, 0, 0, 0, "", false, true, 1, "", "drop released"},
    {FL_DND_ENTER, 60, 42, 0, 0, 0, 0, "", false, false, 0, "", "drag enters, no notifier"},
    {FL_DND_RELEASE, 60, 42, 0, 0, 0, 0, "", false, false, 0, "", "drop, no notifier"},
};

class ViewerEvent : public testing::TestWithParam<EventCase> {};

TEST_P(ViewerEvent, ReportsAndResult) {
  const EventCase& c = GetParam();
  Fl_RenderViewer viewer(20, 30, 200, 100);
  Recorder recorder;
  if (c.notifier) viewer.notifier = &recorder;
  if (c.image) viewer.setimage(rgbimg_create(13, 17, 4, 0x11223344));
  std::string text = c.text;
  Fl::e_x = c.ex;
  Fl::e_y = c.ey;
  Fl::e_keysym = c.keysym;
  Fl::e_state = c.state;
  Fl::e_dx = c.dx;
  Fl::e_dy = c.dy;
  Fl::e_text = &text[0];
  Fl::e_length = static_cast<int>(text.size());
  viewer.clear_damage();

  EXPECT_EQ(viewer.handle(c.event), c.result) << c.why;
  // A move over the widget, leaving it and a press redraw it, with or
  // without a notifier (the readout follows the pointer); a release, a key,
  // the wheel and a drop do not redraw by themselves.
  const bool redraws = c.event == FL_MOVE || c.event == FL_LEAVE || c.event == FL_PUSH;
  EXPECT_EQ(viewer.damage() != 0, redraws) << c.why;
  std::string joined;
  for (const std::string& call : recorder.calls) joined += (joined.empty() ? "" : "|") + call;
  EXPECT_EQ(joined, c.calls) << c.why;
  // The text handed on is a copy of its own, not the toolkit's buffer.
  if (recorder.dropped) {
    EXPECT_NE(recorder.dropped, text.c_str()) << c.why;
  }
  Fl::e_text = nullptr;
  Fl::e_length = 0;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerEvent, testing::ValuesIn(kEventCases));

// ---------------------------------------------------------------------------
// A real window on a private X server

int g_xerrors = 0;
int count_xerror(Display*, XErrorEvent* event) {
  ++g_xerrors;
  char text[128];
  XGetErrorText(event->display, event->error_code, text, sizeof text);
  fprintf(stderr, "X error: %s (request %d)\n", text, event->request_code);
  return 0;
}

// An Xvfb of this process's own, ended when the process ends.
std::unique_ptr<testing_helpers::PrivateXServer> g_server;
void stop_server() { g_server.reset(); }

// Starts an Xvfb and connects to it; null when it did not start or cannot
// be reached.
Display* start_server() {
  g_server = std::make_unique<testing_helpers::PrivateXServer>("1024x768x24");
  if (!g_server->ok()) return nullptr;
  setenv("DISPLAY", g_server->display(), 1);
  return XOpenDisplay(g_server->display());
}

// Starts the private server once, hands its connection to the toolkit,
// installs the error counter and parks the pointer. Empty on success, else
// what failed.
std::string open_private_display() {
  static const std::string failure = [] {
    atexit(stop_server);
    Display* display = nullptr;
    // Many servers start and stop at once while the suite runs in parallel;
    // one that is stopping can take a fresh server's socket name with it, so
    // an unreachable server is replaced.
    for (int attempt = 0; attempt < 5 && !display; ++attempt) {
      display = start_server();
      if (!display) stop_server();
    }
    if (!display) return std::string("no private X server");
    fl_open_display(display);
    XSetErrorHandler(count_xerror);
    XWarpPointer(fl_display, None, RootWindow(fl_display, fl_screen), 0, 0, 0, 0, 1023, 767);
    XSync(fl_display, False);
    return std::string();
  }();
  return failure;
}

// Screen pixels of a window, 0xRRGGBB each.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned> px;
  unsigned at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

class ViewerWindow : public testing::Test {
 protected:
  void SetUp() override {
    const std::string failure = open_private_display();
    ASSERT_EQ(failure, "");
    g_xerrors = 0;
  }

  void TearDown() override {
    if (window) {
      window->hide();
      Fl::check();
      delete window;  // and the viewer with its image
    }
    if (!fl_display) return;
    XSync(fl_display, False);
    EXPECT_EQ(g_xerrors, 0) << "X errors while drawing";
  }

  // A window of ww x wh at the screen's top-left with a viewer at (vx, vy).
  void open(int ww, int wh, int vx, int vy, int vw, int vh) {
    window = new Fl_Double_Window(0, 0, ww, wh);
    window->color(kWindowColor);
    viewer = new Fl_RenderViewer(vx, vy, vw, vh);
    viewer->notifier = &recorder;
    window->end();
    window->show();
    XWindowAttributes attributes;
    for (int i = 0; i < 200; ++i) {
      Fl::wait(0.01);
      XGetWindowAttributes(fl_display, fl_xid(window), &attributes);
      if (attributes.map_state == IsViewable && recorder.draws > 0) break;
    }
    ASSERT_EQ(attributes.map_state, IsViewable);
    Fl::check();
  }

  // Redraws the viewer with the last pointer position at window (ex, ey)
  // and reads the window back from the screen.
  Shot draw_with_pointer(int ex, int ey) {
    Fl::e_x = ex;
    Fl::e_y = ey;
    window->redraw();
    Fl::flush();
    XSync(fl_display, False);
    Shot shot;
    shot.w = window->w();
    shot.h = window->h();
    window->make_current();
    uchar* rgb = fl_read_image(nullptr, 0, 0, shot.w, shot.h);
    if (!rgb) return shot;
    shot.px.resize(static_cast<size_t>(shot.w) * shot.h);
    for (size_t i = 0; i < shot.px.size(); ++i)
      shot.px[i] = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    delete[] rgb;
    return shot;
  }

  // Counts the pixels of the shot's area (x, y, w, h) that differ from the
  // image's top-left part, and describes the first.
  static int image_mismatches(const Shot& shot, int x, int y, int w, int h, std::string* first) {
    int count = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (shot.at(x + i, y + j) != pattern(i, j)) {
          if (count++ == 0) {
            char text[96];
            snprintf(text, sizeof text, "image (%d, %d): screen %06x, image %06x", i, j,
                     shot.at(x + i, y + j), pattern(i, j));
            *first = text;
          }
        }
    return count;
  }

  Fl_Double_Window* window = nullptr;
  Fl_RenderViewer* viewer = nullptr;
  Recorder recorder;
};

struct RulerCase {
  int x, y;
  const char* why;
};
void PrintTo(const RulerCase& c, std::ostream* os) {
  *os << c.why;
}
constexpr RulerCase kRulerCases[] = {
    {0, 0, "at the window's corner: long ticks at widget offsets 10, 20, ..."},
    {4, 6, "offset: long ticks where the window coordinate is a multiple of 10"},
    {13, 7, "odd x: ticks at odd window columns, none of them long"},
};

class ViewerRulers : public ViewerWindow, public testing::WithParamInterface<RulerCase> {};

TEST_P(ViewerRulers, TicksEveryTwoPixelsLongAtTens) {
  const RulerCase& c = GetParam();
  const int W = 120, H = 70;
  open(160, 100, c.x, c.y, W, H);
  const Shot shot = draw_with_pointer(0, 0);
  ASSERT_FALSE(shot.px.empty());
  int long_ticks = 0;
  // Top strip: column X carries a tick from row y down to y + length.
  for (int X = c.x + 10; X < c.x + W - 1; ++X) {
    const bool tick = (X - c.x - 10) % 2 == 0;
    const int length = tick ? (X % 10 == 0 ? 7 : 5) : -1;
    long_ticks += length == 7;
    for (int row = 1; row < 9; ++row)
      ASSERT_EQ(shot.at(X, c.y + row), row <= length ? kRulerLine : kRulerFill)
          << c.why << ": top strip, window column " << X << ", row " << row;
  }
  for (int Y = c.y + 10; Y < c.y + H - 1; ++Y) {
    const bool tick = (Y - c.y - 10) % 2 == 0;
    const int length = tick ? (Y % 10 == 0 ? 7 : 5) : -1;
    for (int col = 1; col < 9; ++col)
      ASSERT_EQ(shot.at(c.x + col, Y), col <= length ? kRulerLine : kRulerFill)
          << c.why << ": left strip, window row " << Y << ", column " << col;
  }
  // The outlines, and the background right of and below the strips.
  for (int X = c.x; X < c.x + W; ++X) {
    ASSERT_EQ(shot.at(X, c.y), kRulerLine) << X;
    ASSERT_EQ(shot.at(X, c.y + 9), kRulerLine) << X;
  }
  EXPECT_EQ(shot.at(c.x + W - 1, c.y + 5), kRulerLine);
  EXPECT_EQ(shot.at(c.x + 5, c.y + H - 1), kRulerLine);
  EXPECT_EQ(shot.at(c.x + 10, c.y + 10), 0x000000u) << "image area: the viewer's colour";
  EXPECT_EQ(shot.at(c.x + W, c.y + 5), kWindowRGB) << "nothing right of the widget";
  EXPECT_EQ(shot.at(c.x + 5, c.y + H), kWindowRGB) << "nothing below the widget";
  if (c.x % 2 == 1) {
    EXPECT_EQ(long_ticks, 0) << c.why;
  } else {
    EXPECT_GT(long_ticks, 0) << c.why;
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerRulers, testing::ValuesIn(kRulerCases));

TEST_F(ViewerWindow, ImageAtNaturalSizeClippedAtTheEdges) {
  open(260, 160, 20, 30, 200, 100);
  viewer->setimage(patterned(300, 200));
  const Shot shot = draw_with_pointer(0, 0);
  ASSERT_FALSE(shot.px.empty());
  std::string first;
  EXPECT_EQ(image_mismatches(shot, 30, 40, 190, 90, &first), 0) << first;
  for (int y = 30; y < 160; ++y) EXPECT_EQ(shot.at(220, y), kWindowRGB) << "right of, row " << y;
  for (int x = 20; x < 260; ++x) EXPECT_EQ(shot.at(x, 130), kWindowRGB) << "below, column " << x;
  EXPECT_GT(recorder.draws, 0);
}

TEST_F(ViewerWindow, NoRulersInANarrowViewer) {
  open(100, 160, 20, 30, 10, 100);
  viewer->setimage(patterned(13, 17));
  const Shot shot = draw_with_pointer(0, 0);
  ASSERT_FALSE(shot.px.empty());
  std::string first;
  EXPECT_EQ(image_mismatches(shot, 20, 30, 10, 17, &first), 0) << first;
  for (int y = 47; y < 130; ++y)
    for (int x = 20; x < 30; ++x) ASSERT_EQ(shot.at(x, y), 0x000000u) << x << ", " << y;
  EXPECT_EQ(shot.at(30, 35), kWindowRGB) << "clipped at the widget's right edge";
}

// The readout: guide pixels in the readout colour, and every other changed
// pixel inside the box where viewer_readout_box puts it.
struct PointerCase {
  int rx, ry;  // widget-relative; the viewer is 300 x 200
  bool shown;
  ReadoutGuide guide;
  const char* why;
};
void PrintTo(const PointerCase& c, std::ostream* os) {
  *os << c.why;
}
constexpr PointerCase kPointerCases[] = {
    {50, 5, true, ReadoutGuide::vertical, "over the top ruler, box kept below it"},
    {5, 50, true, ReadoutGuide::horizontal, "over the left ruler, box moved right of it"},
    {10, 5, true, ReadoutGuide::none, "on the left strip's edge"},
    {5, 5, true, ReadoutGuide::none, "the corner square"},
    {150, 60, true, ReadoutGuide::none, "over the image: left of and below the pointer"},
    {150, 195, true, ReadoutGuide::none, "near the bottom: above the pointer"},
    {0, 40, false, ReadoutGuide::none, "exactly on the left edge: no readout"},
    {305, 60, true, ReadoutGuide::none, "left across the right edge: last position kept"},
    {150, 203, true, ReadoutGuide::none, "left across the bottom edge: last position kept"},
    {-3, 60, false, ReadoutGuide::none, "left across the left edge: none"},
    {150, -2, false, ReadoutGuide::none, "left across the top edge: none"},
};

class ViewerReadout : public ViewerWindow, public testing::WithParamInterface<PointerCase> {};

TEST_P(ViewerReadout, GuideAndBox) {
  const PointerCase& c = GetParam();
  const int X = 20, Y = 30, W = 300, H = 200;
  open(360, 260, X, Y, W, H);
  const Shot plain = draw_with_pointer(0, 0);
  const int ex = X + c.rx, ey = Y + c.ry;
  const Shot shot = draw_with_pointer(ex, ey);
  ASSERT_FALSE(plain.px.empty());
  ASSERT_FALSE(shot.px.empty());

  char text[100];
  viewer_readout_text(c.rx, c.ry, 10, 10, text, sizeof text);
  fl_font(FL_COURIER, 12);
  int tw = 0, th = 0;
  fl_measure(text, tw, th, 0);
  const ViewerRect box = viewer_readout_box(ex, ey, tw, th, X, Y, H, 10, 10);
  auto in_box = [&](int x, int y) {
    return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
  };
  auto on_guide = [&](int x, int y) {
    return (c.guide == ReadoutGuide::vertical && x == ex) ||
           (c.guide == ReadoutGuide::horizontal && y == ey);
  };

  // The box's frame differs from the background all round, so the changed
  // pixels off the guide span exactly the box, clipped to the widget.
  int left = shot.w, top = shot.h, right = -1, bottom = -1;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) {
      const bool inside = x >= X && x < X + W && y >= Y && y < Y + H;
      if (on_guide(x, y) && inside && !in_box(x, y)) {
        ASSERT_EQ(shot.at(x, y), kReadout) << c.why << ": guide at " << x << ", " << y;
        continue;
      }
      if (shot.at(x, y) == plain.at(x, y)) continue;
      ASSERT_TRUE(inside) << c.why << ": drawn outside the widget at " << x << ", " << y;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  if (!c.shown) {
    EXPECT_EQ(right, -1) << c.why << ": something was drawn";
    return;
  }
  ASSERT_NE(right, -1) << c.why << ": no readout drawn";
  // A box cut off by the widget's edge has no frame there, and its inside
  // has the background's colour: only its near sides are exact then.
  EXPECT_EQ(left, std::max(box.x, X)) << c.why;
  EXPECT_EQ(top, std::max(box.y, Y)) << c.why;
  if (box.x + box.w <= X + W) {
    EXPECT_EQ(right, box.x + box.w - 1) << c.why;
  }
  if (box.y + box.h <= Y + H) {
    EXPECT_EQ(bottom, box.y + box.h - 1) << c.why;
  }
  // Some of the text is in the readout colour, inside the box.
  int red = 0;
  for (int y = std::max(box.y, Y); y < std::min(box.y + box.h, Y + H); ++y)
    for (int x = std::max(box.x, X); x < std::min(box.x + box.w, X + W); ++x)
      red += shot.at(x, y) == kReadout;
  EXPECT_GT(red, 0) << c.why << ": no text in the readout colour";
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerReadout, testing::ValuesIn(kPointerCases));

// A sheet with a side longer than the server holds in one display copy, or
// one that reaches past 16-bit window coordinates: the visible top-left part
// is shown and the server reports no error, also after redraws and a resize.
struct OversizedCase {
  int w, h;
  const char* why;
};
void PrintTo(const OversizedCase& c, std::ostream* os) {
  *os << c.why;
}
constexpr OversizedCase kOversizedCases[] = {
    {32767, 50, "fits a display copy, but reaches past 16-bit coordinates"},
    {40000, 50, "a long line"},
    {50, 40000, "many lines"},
    {70000, 50, "wider than 16 bits"},
    {50, 70000, "taller than 16 bits"},
};

class ViewerOversized : public ViewerWindow, public testing::WithParamInterface<OversizedCase> {};

TEST_P(ViewerOversized, ShowsTheTopLeftPart) {
  const OversizedCase& c = GetParam();
  open(260, 160, 20, 30, 200, 100);
  viewer->setimage(patterned(c.w, c.h));
  std::string first;
  for (int ex : {0, 100}) {  // a second redraw reuses the view
    const Shot shot = draw_with_pointer(ex, 0);
    ASSERT_FALSE(shot.px.empty());
    EXPECT_EQ(image_mismatches(shot, 30, 40, std::min(c.w, 190), std::min(c.h, 90), &first), 0)
        << c.why << ": " << first;
    EXPECT_EQ(shot.at(220, 60), kWindowRGB) << c.why;
  }
  viewer->resize(10, 20, 150, 80);
  const Shot shot = draw_with_pointer(0, 0);
  EXPECT_EQ(image_mismatches(shot, 20, 30, std::min(c.w, 140), std::min(c.h, 70), &first), 0)
      << c.why << ": after resize: " << first;
  EXPECT_EQ(shot.at(160, 60), kWindowRGB) << c.why << ": after resize";
  // An ordinary sheet after the oversized one is drawn whole again.
  viewer->setimage(patterned(13, 17));
  const Shot small = draw_with_pointer(0, 0);
  EXPECT_EQ(image_mismatches(small, 20, 30, 13, 17, &first), 0) << c.why << ": " << first;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerOversized, testing::ValuesIn(kOversizedCases));

}  // namespace
