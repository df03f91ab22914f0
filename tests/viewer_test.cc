// The render viewer: its ownership rules, its event handling through
// Fl_Widget::handle, and, on a real double-buffered window, what it puts on
// screen and what it does with real pointer, wheel and key events.
//
// The window cases run on an Xvfb started by this program, so that windows of
// tests running in parallel can neither cover the pixels read back nor move
// the pointer; the events are sent through the server's XTEST extension, as a
// real keyboard and mouse send them.
#include "viewer/Fl_RenderViewer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <FL/x.H>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr unsigned kRulerLine = 0xcccccc;
constexpr unsigned kRulerFill = 0x555555;
// The window around the viewer: a colour the viewer never draws, so that
// anything drawn outside the viewer shows.
constexpr Fl_Color kWindowColor = 0x20406000;
constexpr unsigned kWindowRGB = 0x204060;

// Each case prints as the reason given in its row, which also names it in
// the test list.

// ---------------------------------------------------------------------------
// Images with a distinct value in every channel of every pixel, so that a
// swapped channel, a wrong stride or a shifted origin shows.

unsigned pattern(int x, int y) {
  const unsigned r = (x * 7 + 3) & 0xff;
  const unsigned g = (y * 5 + 101) & 0xff;
  const unsigned b = (x * 3 + y * 11 + 29) & 0xff;
  return r << 16 | g << 8 | b;
}

RgbImage* patterned(int w, int h) {
  RgbImage* img = rgbimg_create(w, h, 4, 0x000000ff);
  unsigned char* p = img->pixels();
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
  RgbImage* a = rgbimg_create(13, 17, 4, 0x11223344);
  RgbImage* b = rgbimg_create(17, 13, 4, 0x55667788);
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

// A new sheet keeps the scroll position and the zoom where the position
// still fits it, and drops the previous sheet's lines unless it brings its
// own.
TEST(ViewerOwnership, NewSheetKeepsTheScrollWhereItFits) {
  Fl_RenderViewer viewer(0, 0, 800, 317);
  viewer.setimage(rgbimg_create(2000, 1400, 4, 0x11223344), {{1, 0, 1400, 10, 10, 50}});
  viewer.zoom_about(2, 0, 0);
  viewer.scroll_to(500, 300);
  viewer.setimage(rgbimg_create(2000, 1400, 4, 0x55667788));
  EXPECT_EQ(viewer.view().scroll_x(), 500);
  EXPECT_EQ(viewer.view().scroll_y(), 300);
  EXPECT_EQ(viewer.view().zoom(), 2);
  EXPECT_TRUE(viewer.lines().empty());
  // The window releases its sheet before it makes the next.
  viewer.discardimage();
  viewer.setimage(rgbimg_create(2000, 1400, 4, 0x55667788));
  EXPECT_EQ(viewer.view().scroll_x(), 500);
  EXPECT_EQ(viewer.view().scroll_y(), 300);
  viewer.setimage(rgbimg_create(300, 200, 4, 0x55667788), {{1, 0, 200, 10, 10, 50}});
  EXPECT_EQ(viewer.view().scroll_x(), 0);
  EXPECT_EQ(viewer.view().scroll_y(), 0);
  EXPECT_EQ(viewer.lines().size(), 1u);
  viewer.discardimage();
  EXPECT_TRUE(viewer.lines().empty());
  EXPECT_EQ(viewer.view().sheet_w(), 0);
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

// An image kind for a case: none, 13 x 17, or one larger than the view.
enum Img { kNoImage, kSmall, kLarge };

struct EventCase {
  int event;
  int ex, ey;  // window coordinates; the viewer is at (20, 30), 200 x 100
  int keysym;  // key code, or FL_Button + button
  int state;
  int dx, dy;
  const char* text;
  Img image;
  bool notifier;
  int result;
  const char* calls;  // the reports, joined by "|"
  bool redraws;
  const char* view;  // scroll x, scroll y and zoom afterwards
  const char* why;
};
void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.why;
}
// The view is 184 x 66 at (16, 16) of the widget, 176 x 58 beside the bars
// of the large image (2000 x 1400).
constexpr EventCase kEventCases[] = {
    {FL_RELEASE, 60, 42, FL_Button + 1, 0, 0, 0, "", kSmall, true, 0, "click 40 12 1", false,
     "0,0 1", "left button released over the image"},
    {FL_RELEASE, 5, 10, FL_Button + 3, 0, 0, 0, "", kSmall, true, 0, "click 0 0 3", false, "0,0 1",
     "released left of and above the widget: raised to 0"},
    {FL_RELEASE, 25, 10, FL_Button + 2, 0, 0, 0, "", kSmall, true, 0, "click 5 0 2", false, "0,0 1",
     "only the negative coordinate is raised"},
    {FL_RELEASE, 60, 42, FL_Button + 1, 0, 0, 0, "", kNoImage, true, 0, "", false, "0,0 1",
     "no image shown: nothing reported"},
    {FL_RELEASE, 60, 42, FL_Button + 1, 0, 0, 0, "", kSmall, false, 0, "", false, "0,0 1",
     "no notifier"},
    {FL_PUSH, 60, 42, FL_Button + 1, 0, 0, 0, "", kSmall, true, 1, "", true, "0,0 1",
     "press: focus, taken for the drag that may follow, no report"},
    {FL_ENTER, 60, 42, 0, 0, 0, 0, "", kNoImage, true, 1, "", false, "0,0 1",
     "entering asks for move events"},
    {FL_LEAVE, 60, 42, 0, 0, 0, 0, "", kNoImage, true, 1, "move 0 0 0", true, "0,0 1", "leaving"},
    {FL_LEAVE, 60, 42, 0, 0, 0, 0, "", kNoImage, false, 1, "", true, "0,0 1",
     "leaving without notifier"},
    {FL_DRAG, 60, 42, 0, 0, 0, 0, "", kSmall, true, 0, "", true, "0,0 1",
     "drag without a pan: the readout follows, nothing reported"},
    {FL_MOVE, 70, 35, 0, 0, 0, 0, "", kNoImage, true, 0, "move 50 5 1", true, "0,0 1",
     "move over the top ruler"},
    {FL_MOVE, 10, 35, 0, 0, 0, 0, "", kNoImage, true, 0, "move -10 5 1", true, "0,0 1",
     "move reports are not raised"},
    {FL_KEYDOWN, 60, 42, 'a', FL_SHIFT, 0, 0, "", kNoImage, true, 0, "key 97 65536 0 0", false,
     "0,0 1", "Shift+A: the unshifted key and the raw shift bit; left to the shortcuts"},
    {FL_KEYDOWN, 60, 42, FL_Escape, FL_CTRL | FL_ALT | FL_CAPS_LOCK, 0, 0, "", kNoImage, true, 0,
     "key 65307 0 262144 524288", false, "0,0 1",
     "only shift, ctrl and alt pass, each as its own bit"},
    {FL_KEYDOWN, 60, 42, 0x1ff0d, 0, 0, 0, "", kNoImage, true, 0, "key 65293 0 0 0", false, "0,0 1",
     "the key is cut to 16 bits"},
    {FL_KEYDOWN, 60, 42, 'a', 0, 0, 0, "", kNoImage, false, 0, "", false, "0,0 1",
     "key without notifier"},
    {FL_KEYUP, 60, 42, 'a', 0, 0, 0, "", kNoImage, true, 0, "", false, "0,0 1",
     "key up: the box's answer"},
    {FL_MOUSEWHEEL, 60, 42, 0, 0, 0, 1, "", kNoImage, true, 1, "key 19 0 1 0", false, "0,0 1",
     "one notch towards the user"},
    {FL_MOUSEWHEEL, 60, 42, 0, 0, 0, -1, "", kNoImage, true, 1, "key 19 0 -1 0", false, "0,0 1",
     "one notch away from the user"},
    {FL_MOUSEWHEEL, 60, 42, 0, FL_CTRL, 2, 0, "", kNoImage, true, 1, "key 19 2 0 0", false, "0,0 1",
     "sideways steps in the shift slot"},
    {FL_PASTE, 60, 42, 0, 0, 0, 0, "file:///tmp/a%20b.ttf\n", kNoImage, true, 1,
     "drop file:///tmp/a%20b.ttf\n", false, "0,0 1", "a dropped file"},
    {FL_PASTE, 60, 42, 0, 0, 0, 0, "", kNoImage, true, 1, "drop ", false, "0,0 1",
     "empty text is passed on"},
    {FL_PASTE, 60, 42, 0, 0, 0, 0, "x.ttf", kNoImage, false, 0, "", false, "0,0 1",
     "no notifier: drop refused"},
    {FL_DND_ENTER, 60, 42, 0, 0, 0, 0, "", kNoImage, true, 1, "", false, "0,0 1", "drag enters"},
    {FL_DND_DRAG, 60, 42, 0, 0, 0, 0, "", kNoImage, true, 1, "", false, "0,0 1", "drag moves"},
    {FL_DND_LEAVE, 60, 42, 0, 0, 0, 0, "", kNoImage, true, 1, "", false, "0,0 1", "drag leaves"},
    {FL_DND_RELEASE, 60, 42, 0, 0, 0, 0, "", kNoImage, true, 1, "", false, "0,0 1",
     "drop released"},
    {FL_DND_ENTER, 60, 42, 0, 0, 0, 0, "", kNoImage, false, 0, "", false, "0,0 1",
     "drag enters, no notifier"},
    {FL_DND_RELEASE, 60, 42, 0, 0, 0, 0, "", kNoImage, false, 0, "", false, "0,0 1",
     "drop, no notifier"},
    // What the viewer now does with the wheel and the keys, still reported.
    {FL_MOUSEWHEEL, 60, 60, 0, 0, 0, 1, "", kLarge, true, 1, "key 19 0 1 0", true, "0,40 1",
     "the wheel scrolls down a step"},
    {FL_MOUSEWHEEL, 60, 60, 0, 0, 0, -1, "", kLarge, true, 1, "key 19 0 -1 0", false, "0,0 1",
     "up at the top: nothing moves, nothing is redrawn"},
    {FL_MOUSEWHEEL, 60, 60, 0, FL_SHIFT, 0, 1, "", kLarge, true, 1, "key 19 0 1 0", true, "40,0 1",
     "Shift+wheel scrolls sideways"},
    {FL_MOUSEWHEEL, 60, 60, 0, FL_CTRL, 0, -1, "", kLarge, true, 1, "key 19 0 -1 0", true,
     "24,14 2", "Ctrl+wheel away zooms in about the pointer at view (24, 14)"},
    {FL_MOUSEWHEEL, 60, 60, 0, FL_CTRL, 0, 1, "", kLarge, true, 1, "key 19 0 1 0", false, "0,0 1",
     "Ctrl+wheel towards the user at 1x: already at the least"},
    {FL_MOUSEWHEEL, 60, 60, 0, 0, 0, 1, "", kSmall, true, 1, "key 19 0 1 0", false, "0,0 1",
     "a sheet that fits does not scroll"},
    {FL_KEYDOWN, 60, 60, FL_Down, 0, 0, 0, "", kLarge, true, 1, "key 65364 0 0 0", true, "0,40 1",
     "Down"},
    {FL_KEYDOWN, 60, 60, FL_Right, 0, 0, 0, "", kLarge, true, 1, "key 65363 0 0 0", true, "40,0 1",
     "Right"},
    {FL_KEYDOWN, 60, 60, FL_Up, 0, 0, 0, "", kLarge, true, 1, "key 65362 0 0 0", false, "0,0 1",
     "Up at the top"},
    {FL_KEYDOWN, 60, 60, FL_Page_Down, 0, 0, 0, "", kLarge, true, 1, "key 65366 0 0 0", true,
     "0,40 1", "Page Down: a view less a step, but at least a step"},
    {FL_KEYDOWN, 60, 60, FL_End, 0, 0, 0, "", kLarge, true, 1, "key 65367 0 0 0", true, "0,1342 1",
     "End: the bottom, at the left"},
    {FL_KEYDOWN, 60, 60, FL_Home, 0, 0, 0, "", kLarge, true, 1, "key 65360 0 0 0", false, "0,0 1",
     "Home at the top-left"},
    {FL_KEYDOWN, 60, 60, '=', FL_SHIFT, 0, 0, "", kLarge, true, 1, "key 61 65536 0 0", true,
     "88,29 2", "+ before any pointer move: about the view's centre"},
    {FL_KEYDOWN, 60, 60, FL_KP + '+', 0, 0, 0, "", kLarge, true, 1, "key 65451 0 0 0", true,
     "88,29 2", "keypad +"},
    {FL_KEYDOWN, 60, 60, '-', 0, 0, 0, "", kLarge, true, 1, "key 45 0 0 0", false, "0,0 1",
     "- at 1x"},
    {FL_KEYDOWN, 60, 60, '0', 0, 0, 0, "", kLarge, true, 1, "key 48 0 0 0", false, "0,0 1",
     "0 at 1x"},
    {FL_KEYDOWN, 60, 60, FL_Down, 0, 0, 0, "", kSmall, true, 1, "key 65364 0 0 0", false, "0,0 1",
     "Down on a sheet that fits"},
};

// The toolkit's paste buffer holds event_length() bytes and need not end in
// a zero right after them (after a large paste it ends exactly there).
TEST(ViewerPaste, TakesTheEventsLengthNotAZero) {
  Fl_RenderViewer viewer(20, 30, 200, 100);
  Recorder recorder;
  viewer.notifier = &recorder;
  // What an older, longer paste left behind follows the dropped path.
  std::string buffer = "file:///a.ttf\nolder text";
  Fl::e_text = &buffer[0];
  Fl::e_length = 14;
  EXPECT_EQ(viewer.handle(FL_PASTE), 1);
  // A buffer that ends right after the text, with no zero: under
  // AddressSanitizer a look for one past it fails the test.
  std::unique_ptr<char[]> exact(new char[5]);
  std::memcpy(exact.get(), "a.ttf", 5);
  Fl::e_text = exact.get();
  Fl::e_length = 5;
  EXPECT_EQ(viewer.handle(FL_PASTE), 1);
  Fl::e_length = -1;  // a length that makes no sense passes nothing on
  EXPECT_EQ(viewer.handle(FL_PASTE), 1);
  Fl::e_text = nullptr;
  Fl::e_length = 0;
  ASSERT_EQ(recorder.calls.size(), 3u);
  EXPECT_EQ(recorder.calls[0], "drop file:///a.ttf\n");
  EXPECT_EQ(recorder.calls[1], "drop a.ttf");
  EXPECT_EQ(recorder.calls[2], "drop ");
}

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

// Starts the private server once, hands its connection to the toolkit,
// installs the error counter and parks the pointer. Empty on success, else
// what failed. The server stops when the process ends.
std::string open_private_display() {
  static std::unique_ptr<testing_helpers::PrivateXServer> server;
  static const std::string failure = [] {
    Display* display = nullptr;
    // Many servers start and stop at once while the suite runs in parallel;
    // one that is stopping can take a fresh server's socket name with it, so
    // an unreachable server is replaced.
    for (int attempt = 0; attempt < 5 && !display; ++attempt) {
      server = std::make_unique<testing_helpers::PrivateXServer>("1024x768x24");
      if (!server->ok()) continue;
      setenv("DISPLAY", server->display(), 1);
      // On a loaded machine the new server may take a moment to answer.
      for (int wait = 0; wait < 20 && !display; ++wait) {
        display = XOpenDisplay(server->display());
        if (!display) usleep(50000);
      }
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

// The event table, through Fl_Widget::handle with the toolkit's event state
// set as the event loop sets it.
class ViewerEvent : public testing::TestWithParam<EventCase> {};

TEST_P(ViewerEvent, ReportsResultAndView) {
  const EventCase& c = GetParam();
  // Taking the focus on a press asks the display (for the input method).
  if (c.event == FL_PUSH) {
    ASSERT_EQ(open_private_display(), "");
  }
  Fl_RenderViewer viewer(20, 30, 200, 100);
  Recorder recorder;
  if (c.notifier) viewer.notifier = &recorder;
  if (c.image == kSmall) viewer.setimage(rgbimg_create(13, 17, 4, 0x11223344));
  if (c.image == kLarge) viewer.setimage(rgbimg_create(2000, 1400, 4, 0x11223344));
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
  EXPECT_EQ(viewer.damage() != 0, c.redraws) << c.why;
  std::string joined;
  for (const std::string& call : recorder.calls) joined += (joined.empty() ? "" : "|") + call;
  EXPECT_EQ(joined, c.calls) << c.why;
  const ViewerView& v = viewer.view();
  EXPECT_EQ(std::to_string(v.scroll_x()) + "," + std::to_string(v.scroll_y()) + " " +
                std::to_string(v.zoom()),
            c.view)
      << c.why;
  // The text handed on is a copy of its own, not the toolkit's buffer.
  if (recorder.dropped) {
    EXPECT_NE(recorder.dropped, text.c_str()) << c.why;
  }
  Fl::e_text = nullptr;
  Fl::e_length = 0;
  Fl::e_state = 0;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerEvent, testing::ValuesIn(kEventCases));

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
    // The pointer starts parked in the far corner, away from every window,
    // whatever the test before left it.
    XTestFakeMotionEvent(fl_display, -1, 1023, 767, CurrentTime);
    XSync(fl_display, False);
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

  // Lets the toolkit take in what the server has queued, until `done` or
  // about two seconds have passed.
  void pump() {
    XSync(fl_display, False);
    for (int i = 0; i < 100; ++i) {
      Fl::wait(0.005);
      if (i >= 3 && !XPending(fl_display)) break;
    }
    Fl::flush();
  }

  // Real input through the server, at window coordinates.
  void move(int x, int y) {
    int rx = x, ry = y;
    Window child;
    XTranslateCoordinates(fl_display, fl_xid(window), RootWindow(fl_display, fl_screen), x, y, &rx,
                          &ry, &child);
    XTestFakeMotionEvent(fl_display, -1, rx, ry, CurrentTime);
    pump();
  }
  void button(unsigned number, bool down) {
    XTestFakeButtonEvent(fl_display, number, down, CurrentTime);
    pump();
  }
  void click(unsigned number) {
    button(number, true);
    button(number, false);
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(fl_display, XKeysymToKeycode(fl_display, sym), down, CurrentTime);
    pump();
  }
  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }

  // Draws the window and reads it back from the screen.
  Shot shot() {
    window->redraw();
    Fl::flush();
    XSync(fl_display, False);
    Shot s;
    s.w = window->w();
    s.h = window->h();
    window->make_current();
    uchar* rgb = fl_read_image(nullptr, 0, 0, s.w, s.h);
    if (!rgb) return s;
    s.px.resize(static_cast<size_t>(s.w) * s.h);
    for (size_t i = 0; i < s.px.size(); ++i)
      s.px[i] = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    delete[] rgb;
    return s;
  }

  // Counts the view pixels of the shot that differ from what the view model
  // says belongs there (the sheet's pixel, the grid's shade of it, or the
  // background), and describes the first.
  int view_mismatches(const Shot& s, const std::function<unsigned(int64_t, int64_t)>& sheet,
                      std::string* first) {
    const ViewerView& v = viewer->view();
    const ViewerRect& r = v.layout().view;
    int count = 0;
    for (int j = 0; j < r.h; ++j)
      for (int i = 0; i < r.w; ++i) {
        const int wx = r.x + i, wy = r.y + j;
        const int64_t sx = v.sheet_x(wx), sy = v.sheet_y(wy);
        unsigned want = 0x000000;  // the viewer's colour
        if (sx < v.sheet_w() && sy < v.sheet_h()) {
          want = sheet(sx, sy);
          if (v.zoom() >= kViewerGridZoom && (v.widget_x(sx) == wx || v.widget_y(sy) == wy))
            want = viewer_grid_shade(want >> 16) << 16 |
                   viewer_grid_shade((want >> 8) & 0xff) << 8 | viewer_grid_shade(want & 0xff);
        }
        const unsigned got = s.at(viewer->x() + wx, viewer->y() + wy);
        if (got != want && count++ == 0) {
          char text[128];
          snprintf(text, sizeof text, "view (%d, %d), sheet (%lld, %lld): screen %06x, want %06x",
                   i, j, static_cast<long long>(sx), static_cast<long long>(sy), got, want);
          *first = text;
        }
      }
    return count;
  }

  Fl_Double_Window* window = nullptr;
  Fl_RenderViewer* viewer = nullptr;
  Recorder recorder;
};

const std::function<unsigned(int64_t, int64_t)> kPattern = [](int64_t x, int64_t y) {
  return pattern(static_cast<int>(x), static_cast<int>(y));
};

TEST_F(ViewerWindow, ImageAtNaturalSizeClippedAtTheEdges) {
  open(260, 160, 20, 30, 200, 100);
  viewer->setimage(patterned(300, 200));
  const Shot s = shot();
  ASSERT_FALSE(s.px.empty());
  std::string first;
  EXPECT_EQ(view_mismatches(s, kPattern, &first), 0) << first;
  // The first sheet pixel sits right of and below the rulers.
  EXPECT_EQ(s.at(20 + kViewerRuler, 30 + kViewerRuler), pattern(0, 0));
  for (int y = 30; y < 160; ++y) EXPECT_EQ(s.at(220, y), kWindowRGB) << "right of, row " << y;
  for (int x = 20; x < 260; ++x) EXPECT_EQ(s.at(x, 130), kWindowRGB) << "below, column " << x;
  EXPECT_GT(recorder.draws, 0);
}

TEST_F(ViewerWindow, NoRulersInANarrowViewer) {
  open(100, 160, 20, 30, 10, 100);
  viewer->setimage(patterned(13, 17));
  const Shot s = shot();
  ASSERT_FALSE(s.px.empty());
  std::string first;
  EXPECT_EQ(view_mismatches(s, kPattern, &first), 0) << first;
  EXPECT_EQ(s.at(20, 30), pattern(0, 0)) << "the image at the widget's corner";
  for (int y = 47; y < 130; ++y)
    for (int x = 20; x < 30; ++x) ASSERT_EQ(s.at(x, y), 0x000000u) << x << ", " << y;
  EXPECT_EQ(s.at(30, 35), kWindowRGB) << "clipped at the widget's right edge";
}

// The rulers: a tick at every mark the view model gives, on the edge along
// the view, and a label beside every labelled one; after the wheel scrolls,
// the marks follow.
struct RulerCase {
  int x, y;
  const char* why;
};
void PrintTo(const RulerCase& c, std::ostream* os) {
  *os << c.why;
}
constexpr RulerCase kRulerCases[] = {
    {0, 0, "at the window's corner"},
    {4, 6, "offset: the marks follow sheet pixels, not window coordinates"},
    {13, 7, "odd x"},
};

class ViewerRulers : public ViewerWindow, public testing::WithParamInterface<RulerCase> {};

TEST_P(ViewerRulers, TickAndNumberSheetPixels) {
  const int X = GetParam().x, Y = GetParam().y;
  open(360, 260, X, Y, 300, 200);
  viewer->setimage(patterned(600, 400));
  move(X + 320, Y + 220);  // off the viewer: no pointer marks
  for (int step = 0; step < 2; ++step) {
    const Shot s = shot();
    ASSERT_FALSE(s.px.empty());
    const ViewerView& v = viewer->view();
    const ViewerRect& r = v.layout().view;
    fl_font(FL_HELVETICA, 9);
    const int digit_w = std::max(1, static_cast<int>(fl_width("0") + 0.5));
    for (bool top : {true, false}) {
      const int64_t scroll = top ? v.scroll_x() : v.scroll_y();
      const int length = top ? r.w : r.h;
      std::vector<bool> tick(length, false);
      int labelled = 0;
      for (const ViewerRulerMark& m : viewer_ruler_marks(scroll, v.zoom(), length, digit_w)) {
        if (m.at < 0) continue;
        tick[m.at] = true;
        if (m.kind != 2 || m.at + 20 > length) continue;
        // Some of the label's pixels, beside the tick, are not the fill.
        int ink = 0;
        for (int a = m.at + 2; a < m.at + 14; ++a)
          for (int b = 1; b < 11; ++b)
            ink += (top ? s.at(X + r.x + a, Y + b) : s.at(X + b, Y + r.y + a)) != kRulerFill;
        EXPECT_GT(ink, 0) << (top ? "top" : "left") << " label " << m.value;
        ++labelled;
      }
      EXPECT_GT(labelled, 1) << (top ? "top" : "left");
      // Three pixels from the view every tick is drawn, and nothing else.
      for (int a = 0; a < length; ++a) {
        const unsigned got =
            top ? s.at(X + r.x + a, Y + kViewerRuler - 3) : s.at(X + kViewerRuler - 3, Y + r.y + a);
        ASSERT_EQ(got, tick[a] ? kRulerLine : kRulerFill)
            << (top ? "top" : "left") << " ruler at " << a << ", scroll " << scroll;
      }
    }
    // One notch down, and one with Shift for sideways; then the pointer
    // leaves, taking its marks off the rulers.
    move(X + 150, Y + 100);
    click(5);
    key(XK_Shift_L, true);
    click(5);
    key(XK_Shift_L, false);
    move(X + 320, Y + 220);
    std::string calls;
    for (const std::string& call : recorder.calls) calls += call + "|";
    ASSERT_EQ(viewer->view().scroll_x(), (step + 1) * Fl_RenderViewer::kScrollStep) << calls;
    ASSERT_EQ(viewer->view().scroll_y(), (step + 1) * Fl_RenderViewer::kScrollStep) << calls;
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerRulers, testing::ValuesIn(kRulerCases));

// A sheet with a side longer than the server holds in one display copy, or
// one that reaches past 16-bit window coordinates: the visible part is shown
// and the server reports no error, also after redraws, a resize and
// scrolling to its far end.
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

TEST_P(ViewerOversized, ShowsTheVisiblePart) {
  const OversizedCase& c = GetParam();
  open(260, 160, 20, 30, 200, 100);
  viewer->setimage(patterned(c.w, c.h));
  std::string first;
  for (int i = 0; i < 2; ++i) {  // a second redraw reuses the view
    const Shot s = shot();
    ASSERT_FALSE(s.px.empty());
    EXPECT_EQ(view_mismatches(s, kPattern, &first), 0) << c.why << ": " << first;
    EXPECT_EQ(s.at(220, 60), kWindowRGB) << c.why;
  }
  viewer->resize(10, 20, 150, 80);
  Shot s = shot();
  EXPECT_EQ(view_mismatches(s, kPattern, &first), 0) << c.why << ": after resize: " << first;
  EXPECT_EQ(s.at(160, 60), kWindowRGB) << c.why << ": after resize";
  viewer->scroll_to(int64_t{1} << 40, int64_t{1} << 40);
  EXPECT_EQ(viewer->view().scroll_x(), viewer->view().max_scroll_x());
  s = shot();
  EXPECT_EQ(view_mismatches(s, kPattern, &first), 0) << c.why << ": at the end: " << first;
  // An ordinary sheet after the oversized one starts at the top-left.
  viewer->setimage(patterned(13, 17));
  s = shot();
  EXPECT_EQ(view_mismatches(s, kPattern, &first), 0) << c.why << ": " << first;
  EXPECT_EQ(s.at(10 + kViewerRuler, 20 + kViewerRuler), pattern(0, 0)) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerOversized, testing::ValuesIn(kOversizedCases));

// 200 rendered lines; End shows the last one where the view model puts it.
TEST_F(ViewerWindow, EndShowsTheLastOf200Lines) {
  open(820, 340, 10, 10, 800, 317);
  std::vector<unsigned char> bytes = testing_helpers::read_file(testing_helpers::ttf_font());
  ASSERT_FALSE(bytes.empty());
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  ASSERT_TRUE(font.loaded());
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "Line " + std::to_string(i) + " Hamburgefonstiv\n";
  SheetLines lines;
  RgbImagePtr sheet = make_sheet(font, text, 20, false, false, kSheetBackgroundColor, &lines);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(lines.lines.size(), 200u);
  std::vector<ViewerLine> view_lines;
  for (const SheetLine& l : lines.lines)
    view_lines.push_back(ViewerLine{static_cast<int>(l.piece + 1), l.top, l.height, l.origin_x,
                                    int64_t{l.top} + l.origin_y, int64_t{l.top} + l.baseline_y});
  const RgbImage* img = sheet.get();
  viewer->setimage(sheet.release(), view_lines);

  move(300, 150);
  click(1);  // the focus
  tap(XK_End);
  const ViewerView& v = viewer->view();
  ASSERT_EQ(v.scroll_y(), v.max_scroll_y());
  ASSERT_GT(v.scroll_y(), 0);
  const Shot s = shot();
  ASSERT_FALSE(s.px.empty());
  const SheetLine& last = lines.lines.back();
  const ViewerRect& r = v.layout().view;
  const unsigned char* p = img->pixels();
  int mismatches = 0, compared = 0;
  for (int64_t sy = last.top; sy < last.top + last.height; ++sy) {
    const int64_t wy = v.widget_y(sy);
    ASSERT_GE(wy, r.y);
    ASSERT_LT(wy, r.y + r.h) << "the whole last line is in the view";
    for (int64_t sx = 0; sx < last.width && v.widget_x(sx) < r.x + r.w; ++sx) {
      const unsigned char* q = p + (sy * img->w() + sx) * 4;
      const unsigned want = q[0] << 16 | q[1] << 8 | q[2];
      const unsigned got = s.at(10 + static_cast<int>(v.widget_x(sx)), 10 + static_cast<int>(wy));
      if (got != want && mismatches++ == 0)
        ADD_FAILURE() << "first at sheet (" << sx << ", " << sy << "): screen " << std::hex << got
                      << ", sheet " << want;
      ++compared;
    }
  }
  EXPECT_GT(compared, 10000);
  EXPECT_EQ(mismatches, 0);
  // The last line's bottom row is the sheet's, and the view ends there.
  EXPECT_EQ(v.widget_y(img->h()), r.y + r.h);
  tap(XK_Home);
  EXPECT_EQ(v.scroll_y(), 0);
  std::string calls;
  for (const std::string& call : recorder.calls)
    if (call.rfind("key", 0) == 0) calls += call + "|";
  EXPECT_EQ(calls, "key 65367 0 0 0|key 65360 0 0 0|") << "the keys are still reported";
}

// At 8x every sheet pixel is an 8 x 8 block on screen: its colour inside,
// the grid's shade along its top and left edges. Reached with real
// Ctrl+wheel notches about the pointer, which stays over the same pixel.
TEST_F(ViewerWindow, ZoomedBlocksAreTheSheetsPixels) {
  open(360, 260, 20, 30, 300, 200);
  viewer->setimage(patterned(400, 300));
  const int px = 20 + 16 + 45, py = 30 + 16 + 27;
  move(px, py);
  const int64_t sx = viewer->view().sheet_x(px - 20), sy = viewer->view().sheet_y(py - 30);
  key(XK_Control_L, true);
  for (int i = 0; i < 5; ++i) click(4);
  key(XK_Control_L, false);
  const ViewerView& v = viewer->view();
  ASSERT_EQ(v.zoom(), 8);
  EXPECT_EQ(v.sheet_x(px - 20), sx);
  EXPECT_EQ(v.sheet_y(py - 30), sy);
  const Shot s = shot();
  ASSERT_FALSE(s.px.empty());
  std::string first;
  EXPECT_EQ(view_mismatches(s, kPattern, &first), 0) << first;
  // And the blocks as blocks: the sheet pixel under the pointer fills the
  // 7 x 7 inside of its square.
  const int bx = 20 + static_cast<int>(v.widget_x(sx)), by = 30 + static_cast<int>(v.widget_y(sy));
  for (int j = 1; j < 8; ++j)
    for (int i = 1; i < 8; ++i) EXPECT_EQ(s.at(bx + i, by + j), pattern(sx, sy)) << i << ", " << j;
  EXPECT_NE(s.at(bx, by + 3), pattern(sx, sy)) << "the grid";
  // 0 goes back to 1x, with the focus.
  click(1);
  tap(XK_0);
  EXPECT_EQ(v.zoom(), 1);
}

// The readout for the pointer at a known place: over a sheet pixel its
// coordinates, its line and its RGBA; over a ruler the one coordinate;
// elsewhere the sheet's size. It is drawn in the strip below the view, so
// that nothing but the strip and the rulers' pointer marks changes.
struct PointerCase {
  int rx, ry;  // widget-relative; the viewer is 300 x 200, its view 284 x 166
  bool leave;  // then the pointer leaves across the right edge
  const char* readout;
  const char* why;
};
void PrintTo(const PointerCase& c, std::ostream* os) {
  *os << c.why;
}
constexpr PointerCase kPointerCases[] = {
    {28, 32, false,
     "X 12  Y 16   line 3: x 2 y -2 from its origin, y -8 from its baseline   RGBA 57 B5 F1 FF"
     "   zoom 1x",
     "the sheet's last pixel"},
    {16, 16, false,
     "X 0  Y 0   line 1: x -10 y -10 from its origin, y -15 from its baseline   RGBA 03 65 1D FF"
     "   zoom 1x",
     "the sheet's first pixel, right of and below the rulers"},
    {50, 5, false, "X 34   zoom 1x", "over the top ruler"},
    {5, 50, false, "Y 34   zoom 1x", "over the left ruler"},
    {16, 5, false, "X 0   zoom 1x", "on the top ruler, above the first column"},
    {5, 5, false, "sheet 13 x 17 px   zoom 1x", "the corner square"},
    {0, 40, false, "Y 24   zoom 1x", "exactly on the left edge"},
    {150, 60, false, "X 134  Y 44   off the sheet   zoom 1x", "in the view, beyond the sheet"},
    {150, 190, false, "sheet 13 x 17 px   zoom 1x", "over the readout strip itself"},
    {28, 32, true, "sheet 13 x 17 px   zoom 1x", "left across the right edge: no pixel named"},
};

// A strip drawn as the readout draws its text, to compare pixels with.
class TextStrip : public Fl_Widget {
 public:
  TextStrip(int x, int y, int w, int h, std::string text)
      : Fl_Widget(x, y, w, h), text_(std::move(text)) {}
  void draw() override {
    fl_color(0x55555500);
    fl_rectf(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_font(FL_COURIER, 12);
    fl_draw(text_.c_str(), x() + 4, y() + h() - 5);
  }

 private:
  std::string text_;
};

class ViewerReadout : public ViewerWindow, public testing::WithParamInterface<PointerCase> {};

TEST_P(ViewerReadout, NamesWhatLiesUnderThePointer) {
  const PointerCase& c = GetParam();
  const int X = 20, Y = 30;
  open(360, 260, X, Y, 300, 200);
  viewer->setimage(patterned(13, 17), {{1, 0, 8, 10, 10, 15}, {3, 8, 9, 10, 18, 24}});
  const Shot plain = shot();
  move(X + c.rx, Y + c.ry);
  if (c.leave) move(X + 310, Y + 60);
  EXPECT_EQ(viewer->readout(), c.readout) << c.why;
  const Shot s = shot();
  ASSERT_FALSE(s.px.empty());
  const ViewerLayout& l = viewer->view().layout();
  // What changed lies on the rulers (the pointer's marks) or in the strip.
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      if (s.at(x, y) == plain.at(x, y)) continue;
      const int wx = x - X, wy = y - Y;
      const bool ruler = (wy >= 0 && wy < kViewerRuler) || (wx >= 0 && wx < kViewerRuler);
      const bool strip = wy >= l.readout.y && wy < l.readout.y + l.readout.h;
      ASSERT_TRUE(ruler || strip) << c.why << ": changed at " << x << ", " << y;
    }
  // The strip shows exactly that text.
  Fl_Double_Window reference(0, 0, 360, 260);
  reference.color(kWindowColor);
  new TextStrip(X + l.readout.x, Y + l.readout.y, l.readout.w, l.readout.h, c.readout);
  reference.end();
  window->hide();
  reference.show();
  XWindowAttributes attributes;
  for (int i = 0; i < 300; ++i) {
    Fl::wait(0.01);
    XGetWindowAttributes(fl_display, fl_xid(&reference), &attributes);
    if (attributes.map_state == IsViewable) break;
  }
  ASSERT_EQ(attributes.map_state, IsViewable);
  pump();
  reference.redraw();
  Fl::flush();
  XSync(fl_display, False);
  reference.make_current();
  uchar* rgb = fl_read_image(nullptr, 0, 0, 360, 260);
  ASSERT_NE(rgb, nullptr);
  int differ = 0;
  for (int y = Y + l.readout.y; y < Y + l.readout.y + l.readout.h; ++y)
    for (int x = X; x < X + l.readout.w; ++x) {
      const uchar* q = rgb + (y * 360 + x) * 3;
      differ += (static_cast<unsigned>(q[0]) << 16 | q[1] << 8 | q[2]) != s.at(x, y);
    }
  delete[] rgb;
  reference.hide();
  Fl::check();
  EXPECT_EQ(differ, 0) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerReadout, testing::ValuesIn(kPointerCases));

// Panning: the middle button, or the left one with Space held, drags the
// sheet with the pointer; the thumb of a bar drags it too.
TEST_F(ViewerWindow, DragsPanTheSheet) {
  open(360, 260, 20, 30, 300, 200);
  viewer->setimage(patterned(2000, 1400));
  const ViewerView& v = viewer->view();
  move(200, 150);
  button(2, true);
  move(150, 120);
  button(2, false);
  EXPECT_EQ(v.scroll_x(), 50);
  EXPECT_EQ(v.scroll_y(), 30);
  click(1);  // the focus, for Space
  key(XK_space, true);
  button(1, true);
  move(190, 140);
  button(1, false);
  key(XK_space, false);
  EXPECT_EQ(v.scroll_x(), 10);
  EXPECT_EQ(v.scroll_y(), 10);
  // A plain left drag over the sheet moves nothing.
  button(1, true);
  move(100, 100);
  button(1, false);
  EXPECT_EQ(v.scroll_x(), 10);
  EXPECT_EQ(v.scroll_y(), 10);
  // The horizontal thumb dragged to the bar's far end.
  const ViewerRect& bar = v.layout().hbar;
  const ViewerThumb t = viewer_thumb(v, true);
  move(20 + bar.x + t.pos + 2, 30 + bar.y + 3);
  button(1, true);
  move(20 + bar.x + bar.w + 50, 30 + bar.y + 3);
  button(1, false);
  EXPECT_EQ(v.scroll_x(), v.max_scroll_x());
  EXPECT_EQ(v.scroll_y(), 10);
  // The drags were not reported; the releases were, as clicks.
  for (const std::string& call : recorder.calls) EXPECT_NE(call.rfind("drag", 0), 0u) << call;
  int clicks = 0;
  for (const std::string& call : recorder.calls) clicks += call.rfind("click", 0) == 0;
  EXPECT_EQ(clicks, 5);
}

// Keys with the focus, as a keyboard sends them.
TEST_F(ViewerWindow, KeysScrollAndZoom) {
  open(360, 260, 20, 30, 300, 200);
  viewer->setimage(patterned(2000, 1400));
  const ViewerView& v = viewer->view();
  move(200, 150);
  click(1);
  tap(XK_Right);
  tap(XK_Down);
  EXPECT_EQ(v.scroll_x(), Fl_RenderViewer::kScrollStep);
  EXPECT_EQ(v.scroll_y(), Fl_RenderViewer::kScrollStep);
  tap(XK_Next);  // Page Down
  EXPECT_EQ(v.scroll_y(),
            Fl_RenderViewer::kScrollStep + v.layout().view.h - Fl_RenderViewer::kScrollStep);
  tap(XK_Prior);
  EXPECT_EQ(v.scroll_y(), Fl_RenderViewer::kScrollStep);
  tap(XK_Left);
  tap(XK_Up);
  EXPECT_EQ(v.scroll_x(), 0);
  EXPECT_EQ(v.scroll_y(), 0);
  const int64_t sx = v.sheet_x(200 - 20), sy = v.sheet_y(150 - 30);
  tap(XK_KP_Add);
  tap(XK_KP_Add);
  EXPECT_EQ(v.zoom(), 3);
  EXPECT_EQ(v.sheet_x(200 - 20), sx) << "about the pointer";
  EXPECT_EQ(v.sheet_y(150 - 30), sy);
  tap(XK_minus);
  EXPECT_EQ(v.zoom(), 2);
}

}  // namespace
