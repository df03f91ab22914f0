// The main window, built for real on the X display the test run provides:
// its widgets, resizing, the Render command, font drops through the viewer's
// paste event, and the settings it restores and saves. LOCALAPPDATA points
// at a fresh folder for every test, so the user's settings are never read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Value_Input.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include "app/WMain.h"
#include "cli_png.h"
#include "app/startup.h"
#include "common/version.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/request.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace fs = std::filesystem;

#if !defined(__SANITIZE_ADDRESS__)
// While set, every allocation through operator new fails as it does when
// memory runs out. The address sanitizer brings its own operator new, so the
// tests that need this run in the plain build only.
// Kept out of line, so that the compiler does not see the pairing of new
// and free at each call.
static bool fail_every_new = false;

__attribute__((noinline)) void* operator new(std::size_t n) {
  void* p = fail_every_new ? nullptr : std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
__attribute__((noinline)) void* operator new[](std::size_t n) {
  return operator new(n);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
#endif

namespace {

const char kPrompt[] =
    "Load or drag font below area and type any text here.\nYou can write multiple lines.";

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    InitLocale();
    InitToolkitDefaults();
  }
};
testing::Environment* const toolkit_environment =
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// A sheet as the window must make it, made without the window.
struct Sheet {
  RgbImagePtr image;
};

bool same_pixels(const RgbImage* a, const RgbImage* b) {
  if (!a || !b) return false;
  if (a->w() != b->w() || a->h() != b->h() || a->d() != b->d()) return false;
  return std::memcmp(a->pixels(), b->pixels(), static_cast<size_t>(a->w()) * a->h() * a->d()) == 0;
}

// The viewer's sheet at one moment: its address and its pixels. A sheet
// that was replaced may come back at the same address, so both are kept.
struct Snapshot {
  const RgbImage* image = nullptr;
  int w = 0, h = 0;
  std::vector<unsigned char> bytes;
};

Snapshot snapshot(const RgbImage* img) {
  Snapshot s;
  s.image = img;
  if (img) {
    s.w = img->w();
    s.h = img->h();
    const unsigned char* p = img->pixels();
    s.bytes.assign(p, p + static_cast<size_t>(img->w()) * img->h() * img->d());
  }
  return s;
}

// True when `img` is still the sheet of the snapshot, pixel for pixel.
bool unchanged(const Snapshot& before, const RgbImage* img) {
  Snapshot now = snapshot(img);
  return now.image == before.image && now.w == before.w && now.h == before.h &&
         now.bytes == before.bytes;
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.ok()); }

  void TearDown() override {
    wm.reset();
    Fl::check();
  }

  void Start() {
    wm = std::make_unique<WMain>();
    Pump();
  }

  // Lets the toolkit map, lay out and draw what changed.
  static void Pump() {
    for (int i = 0; i < 5; ++i) Fl::check();
    Fl::flush();
  }

  void Close() {
    wm->window->do_callback();
    Pump();
  }

  // A drop onto the viewer as the toolkit delivers it: a paste event with
  // the dropped text.
  int Drop(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    Fl::e_text = copy.data();
    Fl::e_length = static_cast<int>(text.size());
    int handled = wm->viewer->handle(FL_PASTE);
    Fl::e_text = nullptr;
    Fl::e_length = 0;
    Pump();
    return handled;
  }

  void Render() {
    wm->btnRender->do_callback();
    Pump();
  }

  std::string SettingsFile() const { return home.file(); }

  // What the sheet must look like for this text with the given font file.
  // `stored_size` is the size the window's renderer kept from its last
  // render, which sizes of 8 and less leave in place.
  static RgbImagePtr Expected(const char* font_path, const std::string& text, int size,
                                bool bold = false, bool italic = false, int stored_size = 40,
                                bool shaping = false) {
    std::vector<unsigned char> bytes = testing_helpers::read_file(font_path);
    FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    font.setSize(stored_size);
    font.setShaping(shaping);
    return make_sheet(font, text, size, bold, italic, kSheetBackgroundColor);
  }

  // LOCALAPPDATA of the test's own; fonts the test makes go there too.
  testing_helpers::SettingsHome home;
  const std::string dir = home.root();
  std::unique_ptr<WMain> wm;
};

// ---------------------------------------------------------------------------
// Construction

// Each widget's place in the tree, class, geometry in the 800 x 500 design,
// label and look.
struct WidgetRow {
  const char* name;
  Fl_Widget* (*get)(WMain&);
  Fl_Widget* (*parent)(WMain&);  // null: a top-level window
  const std::type_info* type;
  int x, y, w, h;
  const char* label;  // null: no label
  Fl_Font labelfont;
  Fl_Fontsize labelsize;
  Fl_Color color;
  Fl_Color labelcolor;
};

constexpr Fl_Color kWin = 0x33333300;    // window colour
constexpr Fl_Color kLabel = 0xBBBBBB00;  // label colour
constexpr Fl_Color kGroupColor = FL_GRAY;
constexpr Fl_Color kGroupLabel = FL_FOREGROUND_COLOR;

#define W_(member) [](WMain& m) -> Fl_Widget* { return m.member; }
#define NONE [](WMain&) -> Fl_Widget* { return nullptr; }

const WidgetRow kWidgetRows[] = {
    {"window", W_(window), NONE, &typeid(Fl_Double_Window), 20, 20, 800, 500,
     "Glyphwick v." GLYPHWICK_VERSION_STRING, FL_FREE_FONT, 16, kWin, kLabel},
    // Groups keep the toolkit's own look.
    {"grpTop", W_(grpTop), W_(window), &typeid(Fl_Group), 0, 0, 800, 32, nullptr, FL_HELVETICA, 14,
     kGroupColor, kGroupLabel},
    {"grpTopLeft", W_(grpTopLeft), W_(grpTop), &typeid(Fl_Group), 0, 0, 560, 32, nullptr,
     FL_HELVETICA, 14, kGroupColor, kGroupLabel},
    {"btnLoadFont", W_(btnLoadFont), W_(grpTopLeft), &typeid(Fl_Button), 2, 2, 100, 28,
     "&Load Font", FL_FREE_FONT, 16, kWin, kLabel},
    {"btnBold", W_(btnBold), W_(grpTopLeft), &typeid(Fl_Button), 107, 2, 28, 28, "B", FL_TIMES_BOLD,
     16, kWin, kLabel},
    {"btnItalic", W_(btnItalic), W_(grpTopLeft), &typeid(Fl_Button), 140, 2, 28, 28, "I",
     FL_TIMES_ITALIC, 16, kWin, kLabel},
    {"inpFontSize", W_(inpFontSize), W_(grpTopLeft), &typeid(Fl_Value_Input), 223, 2, 50, 28,
     "size:", FL_FREE_FONT, 16, FL_FOREGROUND_COLOR, kLabel},
    // The shaping toggle comes after the size field, which keeps its place.
    {"btnShape", W_(btnShape), W_(grpTopLeft), &typeid(Fl_Button), 278, 2, 28, 28, "fi", FL_TIMES,
     16, kWin, kLabel},
    // The Rendering menu comes after fi, for the same reason.
    {"mnuRendering", W_(mnuRendering), W_(grpTopLeft), &typeid(Fl_Menu_Button), 311, 2, 100, 28,
     "Rendering", FL_HELVETICA, 14, kWin, kLabel},
    {"grpTopRight", W_(grpTopRight), W_(grpTop), &typeid(Fl_Group), 560, 0, 240, 32, nullptr,
     FL_HELVETICA, 14, kGroupColor, kGroupLabel},
    {"boxFontInfo", W_(boxFontInfo), W_(grpTopRight), &typeid(Fl_Box), 561, 0, 236, 32, "no font",
     FL_FREE_FONT, 14, kWin, 0xEE997700},
    {"grpMiddle", W_(grpMiddle), W_(window), &typeid(Fl_Group), 0, 32, 800, 150, nullptr,
     FL_HELVETICA, 14, kGroupColor, kGroupLabel},
    {"grpText", W_(grpText), W_(grpMiddle), &typeid(Fl_Group), 0, 32, 640, 150, nullptr,
     FL_HELVETICA, 14, kGroupColor, kGroupLabel},
    {"inpText", W_(inpText), W_(grpText), &typeid(TextInput), 1, 33, 638, 148, nullptr,
     FL_FREE_FONT, 14, 0x40404000, kGroupLabel},
    {"grpRender", W_(grpRender), W_(grpMiddle), &typeid(Fl_Group), 640, 32, 160, 150, nullptr,
     FL_HELVETICA, 14, kGroupColor, kGroupLabel},
    {"btnRender", W_(btnRender), W_(grpRender), &typeid(Fl_Button), 642, 34, 156, 114, "&Render",
     FL_FREE_FONT, 32, kWin, kLabel},
    // The comparison's Changes view, under Render.
    {"btnChanges", W_(btnChanges), W_(grpRender), &typeid(Fl_Button), 642, 152, 156, 28,
     "Changes", FL_FREE_FONT, 14, kWin, kLabel},
    // 317 high: the viewer area ends one row above the window's bottom.
    {"grpViewer", W_(grpViewer), W_(window), &typeid(Fl_Group), 0, 182, 800, 317, nullptr,
     FL_HELVETICA, 14, kGroupColor, kGroupLabel},
    {"viewer", W_(viewer), W_(grpViewer), &typeid(Fl_RenderViewer), 0, 182, 800, 317, nullptr,
     FL_HELVETICA, 12, kWin, FL_WHITE},
};

class WidgetTableTest : public WindowTest, public testing::WithParamInterface<WidgetRow> {};

TEST_P(WidgetTableTest, BuiltAsDesigned) {
  Start();
  const WidgetRow& row = GetParam();
  Fl_Widget* w = row.get(*wm);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(typeid(*w), *row.type);
  Fl_Widget* parent = row.parent(*wm);
  EXPECT_EQ(static_cast<Fl_Widget*>(w->parent()), parent);
  // Widgets in window coordinates; the window itself on the screen.
  EXPECT_EQ(w->x(), row.x);
  EXPECT_EQ(w->y(), row.y);
  EXPECT_EQ(w->w(), row.w);
  EXPECT_EQ(w->h(), row.h);
  if (row.label)
    EXPECT_STREQ(w->label(), row.label);
  else
    EXPECT_EQ(w->label(), nullptr);
  EXPECT_EQ(w->labelfont(), row.labelfont);
  EXPECT_EQ(w->labelsize(), row.labelsize);
  EXPECT_EQ(w->color(), row.color);
  EXPECT_EQ(w->labelcolor(), row.labelcolor);
  // Every widget is a child of its group, in the order of creation.
  if (parent) {
    EXPECT_LT(parent->as_group()->find(w), parent->as_group()->children());
  }
}

INSTANTIATE_TEST_SUITE_P(Widgets, WidgetTableTest, testing::ValuesIn(kWidgetRows),
                         [](const testing::TestParamInfo<WidgetRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(WindowTest, FirstStartShowsTheDesignedWindow) {
  ASSERT_FALSE(fs::exists(SettingsFile()));
  Start();
  EXPECT_TRUE(fs::exists(SettingsFile()));
  EXPECT_TRUE(wm->window->shown());
  EXPECT_STREQ(wm->window->label(), "Glyphwick v." GLYPHWICK_VERSION_STRING);
  EXPECT_EQ(wm->window->label(), static_cast<const char*>(wm->title));
  EXPECT_STREQ(wm->window->xclass(), "glphwck");
  EXPECT_EQ(Fl::focus(), wm->inpText);
  EXPECT_STREQ(wm->boxFontInfo->label(), "no font");
  EXPECT_EQ(wm->inpFontSize->value(), 40.0);
  EXPECT_STREQ(wm->inpText->value(), kPrompt);
  EXPECT_EQ(wm->fontRenderer, nullptr);
  EXPECT_EQ(wm->sheet, nullptr);
  EXPECT_EQ(wm->viewer->image(), nullptr);
  EXPECT_NE(wm->config, nullptr);
}

TEST_F(WindowTest, WidgetLook) {
  Start();
  const Fl_Color highlight = 0x76767600;
  for (Fl_Button* b :
       {wm->btnLoadFont, wm->btnBold, wm->btnItalic, wm->btnShape, wm->btnRender})
    EXPECT_EQ(b->selection_color(), highlight) << b->label();
  EXPECT_EQ(wm->btnBold->type(), FL_TOGGLE_BUTTON);
  EXPECT_EQ(wm->btnItalic->type(), FL_TOGGLE_BUTTON);
  EXPECT_EQ(wm->btnShape->type(), FL_TOGGLE_BUTTON);
  EXPECT_STREQ(wm->btnShape->tooltip(), "OpenType shaping: ligatures, kerning, scripts");
  EXPECT_EQ(wm->btnShape->value(), 0);  // off in a new settings file
  EXPECT_EQ(wm->btnLoadFont->type(), FL_NORMAL_BUTTON);
  EXPECT_EQ(wm->btnRender->box(), FL_THIN_UP_BOX);

  EXPECT_EQ(wm->inpFontSize->textfont(), FL_COURIER);
  EXPECT_EQ(wm->inpFontSize->textcolor(), 0xAAAAAA00u);
  EXPECT_EQ(wm->inpFontSize->textsize(), 16);
  EXPECT_EQ(wm->inpFontSize->minimum(), 8.0);
  EXPECT_EQ(wm->inpFontSize->maximum(), 100.0);
  EXPECT_EQ(wm->inpFontSize->step(), 0.0);

  EXPECT_EQ(wm->boxFontInfo->box(), FL_FLAT_BOX);
  EXPECT_EQ(wm->boxFontInfo->align(), FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);

  EXPECT_EQ(wm->inpText->textfont(), FL_FREE_FONT);
  EXPECT_EQ(wm->inpText->textsize(), 16);
  EXPECT_EQ(wm->inpText->textcolor(), 0xAAAAAA00u);
  EXPECT_EQ(wm->inpText->cursor_color(), 0x99333300u);
  EXPECT_EQ(wm->inpText->selection_color(), 0xAAAAAA00u);

  EXPECT_EQ(wm->viewer->notifier, static_cast<Fl_RenderViewerNotifier*>(wm.get()));
  for (Fl_Widget* w : std::initializer_list<Fl_Widget*>{wm->window, wm->btnLoadFont, wm->btnBold,
                                                        wm->btnItalic, wm->btnShape,
                                                        wm->btnRender}) {
    EXPECT_EQ(w->callback(), &WMain::fl_wcb);
    EXPECT_EQ(w->user_data(), wm.get());
  }
}

TEST_F(WindowTest, ToolkitDefaults) {
  EXPECT_STREQ(Fl::get_font(FL_FREE_FONT), ui_font_name());
  // The text field's font shows CJK under any language: the installed font
  // chosen covers Han, Kana and Hangul as well as Latin.
  std::string family = std::string(ui_font_name());
  ASSERT_FALSE(family.empty());
  if (family[0] == ' ') family.erase(0, 1);
  std::string command = "fc-list '" + family + ":charset=41 6f22 304b d55c' family";
  std::FILE* list = popen(command.c_str(), "r");
  ASSERT_NE(list, nullptr);
  char line[256] = {};
  const bool found = std::fgets(line, sizeof line, list) != nullptr;
  pclose(list);
  EXPECT_TRUE(found) << family;
  EXPECT_STREQ(Fl_Window::default_xclass(), "glphwck");
  EXPECT_EQ(fl_message_font_, FL_FREE_FONT);
  EXPECT_EQ(fl_message_size_, 11);
  EXPECT_FLOAT_EQ(Fl_Tooltip::hoverdelay(), 0.01f);
  EXPECT_EQ(Fl_Tooltip::color(), 0x15151500u);
  EXPECT_EQ(Fl_Tooltip::textcolor(), 0xff663300u);
  EXPECT_EQ(Fl_Tooltip::size(), 12);
  EXPECT_EQ(Fl_Tooltip::font(), FL_FREE_FONT);
  EXPECT_TRUE(Fl::option(Fl::OPTION_SHOW_TOOLTIPS));
}

// A callback whose allocation fails ends its command; std::bad_alloc never
// reaches the toolkit, and the button is active again.
TEST_F(WindowTest, LoadFontWithoutMemoryEndsQuietly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator cannot be made to fail here";
#else
  Start();
  bool escaped = false;
  fail_every_new = true;
  try {
    wm->btnLoadFont->do_callback();
  } catch (...) {
    escaped = true;
  }
  fail_every_new = false;
  EXPECT_FALSE(escaped);
  EXPECT_TRUE(wm->btnLoadFont->active());
  EXPECT_EQ(wm->fontRenderer, nullptr);
#endif
}

TEST_F(WindowTest, TrampolineIgnoresMissingData) {
  Start();
  // Without a WMain the trampoline has nobody to call; with one, an unknown
  // widget is ignored.
  WMain::fl_wcb(wm->window, nullptr);
  wm->WidgetCB(wm->inpText);
  EXPECT_TRUE(wm->window->shown());
}

// ---------------------------------------------------------------------------
// Resizing

struct GrowRow {
  const char* name;
  Fl_Widget* (*get)(WMain&);
  int x, y, w, h;  // after growing the window by 200 x 100
  int slack;       // widgets scaled by their group may be off by this much
};

const GrowRow kGrowRows[] = {
    {"btnLoadFont", W_(btnLoadFont), 2, 2, 100, 28, 0},  // the top bar's left part stays
    {"btnBold", W_(btnBold), 107, 2, 28, 28, 0},
    {"btnItalic", W_(btnItalic), 140, 2, 28, 28, 0},
    {"inpFontSize", W_(inpFontSize), 223, 2, 50, 28, 0},
    {"btnShape", W_(btnShape), 278, 2, 28, 28, 0},
    {"grpTopRight", W_(grpTopRight), 560, 0, 440, 32, 0},  // takes the extra width
    {"boxFontInfo", W_(boxFontInfo), 561, 0, 436, 32, 3},  // scaled with its group
    {"grpText", W_(grpText), 0, 32, 840, 150, 0},
    {"inpText", W_(inpText), 1, 33, 838, 148, 3},
    {"grpRender", W_(grpRender), 840, 32, 160, 150, 0},  // moves with the right edge
    {"btnRender", W_(btnRender), 842, 34, 156, 114, 0},
    {"btnChanges", W_(btnChanges), 842, 152, 156, 28, 0},
    {"grpViewer", W_(grpViewer), 0, 182, 1000, 417, 0},  // the only one that grows in height
    {"viewer", W_(viewer), 0, 182, 1000, 417, 0},
};

class GrowTest : public WindowTest, public testing::WithParamInterface<GrowRow> {};

TEST_P(GrowTest, FollowsTheResizingRules) {
  Start();
  wm->window->resize(wm->window->x(), wm->window->y(), 1000, 600);
  Pump();
  const GrowRow& row = GetParam();
  Fl_Widget* w = row.get(*wm);
  EXPECT_NEAR(w->x(), row.x, row.slack);
  EXPECT_EQ(w->y(), row.y);
  EXPECT_NEAR(w->w(), row.w, row.slack);
  EXPECT_EQ(w->h(), row.h);
}

INSTANTIATE_TEST_SUITE_P(Widgets, GrowTest, testing::ValuesIn(kGrowRows),
                         [](const testing::TestParamInfo<GrowRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(WindowTest, SizeRangeStopsAt400By300) {
  Start();
  XSizeHints hints;
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(fl_display, fl_xid(wm->window), &hints, &supplied), 0);
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 400);
  EXPECT_EQ(hints.min_height, 300);
  // No maximum, no steps, no aspect lock.
  EXPECT_FALSE((hints.flags & PMaxSize) && (hints.max_width > 0 || hints.max_height > 0));
  EXPECT_FALSE(hints.flags & PAspect);
}

// ---------------------------------------------------------------------------
// Render

class RenderTest : public WindowTest {
 protected:
  void StartWithFont() {
    Start();
    ASSERT_EQ(Drop(testing_helpers::ttf_font()), 1);
    ASSERT_NE(wm->fontRenderer, nullptr);
    ASSERT_TRUE(wm->fontRenderer->loaded());
    ASSERT_NE(wm->sheet, nullptr);
  }
};

TEST_F(RenderTest, DropRendersThePromptAtOnce) {
  StartWithFont();
  EXPECT_EQ(wm->viewer->image(), wm->sheet);
  Sheet expected{Expected(testing_helpers::ttf_font(), kPrompt, 40)};
  EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get()));
  EXPECT_TRUE(wm->btnRender->active());
}

enum class Outcome { kNewSheet, kKeepSheet, kNoSheet };

struct RenderCase {
  const char* name;
  const char* text;
  double size;
  Outcome outcome;
  const char* expected_text;  // for kNewSheet: the text the sheet shows
  int expected_size;          // also what the size field shows afterwards
};

const RenderCase kRenderCases[] = {
    {"EmptyLineLeavesNoGap", "Hg\n\nWy", 40, Outcome::kNewSheet, "Hg\n\nWy", 40},
    {"TrailingNewlineIgnored", "Hg\n\nWy\n", 40, Outcome::kNewSheet, "Hg\nWy", 40},
    {"FractionalSizeTruncates", "Hg", 40.9, Outcome::kNewSheet, "Hg", 40},
    {"EmptyTextKeepsTheSheet", "", 40, Outcome::kKeepSheet, nullptr, 40},
    {"OnlyNewlinesNoSheet", "\n\n", 40, Outcome::kNoSheet, nullptr, 40},
    // A line that shows nothing is left out like an empty one.
    {"SpaceLineLeftOut", "Hg\n \nWy", 40, Outcome::kNewSheet, "Hg\nWy", 40},
    {"OnlySpacesNoSheet", " \n\u200B\n  ", 40, Outcome::kNoSheet, nullptr, 40},
    // Sizes outside 8..100 are brought into range, and the field says so.
    {"Size8", "Hello", 8, Outcome::kNewSheet, "Hello", 8},
    {"Size100", "Hello", 100, Outcome::kNewSheet, "Hello", 100},
    {"Size100000", "Hello", 100000, Outcome::kNewSheet, "Hello", 100},
    {"Size1e9", "Hello", 1e9, Outcome::kNewSheet, "Hello", 100},
    {"Size1e10", "Hello", 1e10, Outcome::kNewSheet, "Hello", 100},
    {"SizeMinus5", "Hello", -5, Outcome::kNewSheet, "Hello", 8},
    {"Size7", "Hello", 7, Outcome::kNewSheet, "Hello", 8},
    {"SizeNotANumber", "Hello", NAN, Outcome::kNewSheet, "Hello", 8},
};

class RenderCaseTest : public RenderTest, public testing::WithParamInterface<RenderCase> {};

TEST_P(RenderCaseTest, Renders) {
  StartWithFont();
  Snapshot before = snapshot(wm->sheet);
  const RenderCase& c = GetParam();
  wm->inpText->value(c.text);
  wm->inpFontSize->value(c.size);
  Render();
  EXPECT_TRUE(wm->btnRender->active());
  EXPECT_EQ(wm->viewer->image(), wm->sheet);
  EXPECT_EQ(wm->inpFontSize->value(), c.expected_size);
  switch (c.outcome) {
    case Outcome::kNewSheet: {
      ASSERT_NE(wm->sheet, nullptr);
      Sheet expected{Expected(testing_helpers::ttf_font(), c.expected_text, c.expected_size)};
      EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get()));
      break;
    }
    case Outcome::kKeepSheet:
      EXPECT_TRUE(unchanged(before, wm->sheet));
      break;
    case Outcome::kNoSheet:
      EXPECT_EQ(wm->sheet, nullptr);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderCaseTest, testing::ValuesIn(kRenderCases),
                         [](const testing::TestParamInfo<RenderCase>& info) {
                           return std::string(info.param.name);
                         });

// Many short lines and one wide one: each line fits, the whole Render
// would pass the memory budget. The sheet stays, and the info box says why.
TEST_F(RenderTest, TooManyLinesKeepTheSheet) {
  StartWithFont();
  Snapshot before = snapshot(wm->sheet);
  std::string text(60, 'W');
  for (int i = 0; i < 1600; ++i) text += "\nW";
  wm->inpText->value(text.c_str());
  wm->inpFontSize->value(100);
  Render();
  EXPECT_TRUE(unchanged(before, wm->sheet));
  EXPECT_TRUE(wm->btnRender->active());
  const std::string said = wm->boxFontInfo->label();
  EXPECT_EQ(said.rfind("line ", 0), 0u) << said;
  EXPECT_NE(said.find("memory budget"), std::string::npos) << said;
  EXPECT_EQ(wm->boxFontInfo->labelcolor(), Fl_Color(0xFF505000));  // the problem colour
}

// A font whose glyph does not load is named as broken in the info box, and
// the sheet stays; a colour font draws its glyphs in their colours.
TEST_F(RenderTest, BrokenAndColourFonts) {
  Start();
  ASSERT_EQ(Drop(testing_helpers::fixture("broken.ttf").c_str()), 1);
  ASSERT_NE(wm->fontRenderer, nullptr);
  wm->inpText->value("A");
  Render();
  ASSERT_NE(wm->sheet, nullptr);
  Snapshot before = snapshot(wm->sheet);
  wm->inpText->value("AB");
  Render();
  EXPECT_TRUE(unchanged(before, wm->sheet));
  const std::string said = wm->boxFontInfo->label();
  EXPECT_NE(said.find("line 1 cannot be drawn: glyph 2 of the font does not load"),
            std::string::npos)
      << said;

  ASSERT_EQ(Drop(testing_helpers::emoji_font()), 1);
  wm->inpText->value("\xF0\x9F\x98\x80");
  wm->inpFontSize->value(40);
  Render();
  ASSERT_NE(wm->sheet, nullptr);
  const unsigned char* p = wm->sheet->pixels();
  int yellow = 0;
  for (int i = 0; i < wm->sheet->w() * wm->sheet->h(); ++i, p += 4) {
    yellow += p[0] > 180 && p[1] > 120 && p[2] < 100;
  }
  EXPECT_GT(yellow, 400);
}

TEST_F(RenderTest, BoldAndItalicRenderAgainAtOnce) {
  StartWithFont();
  wm->inpText->value("Hg Wy");
  struct Step {
    Fl_Button* WMain::*button;
    int value;
    bool bold, italic;
  };
  const Step steps[] = {{&WMain::btnBold, 1, true, false},
                        {&WMain::btnItalic, 1, true, true},
                        {&WMain::btnBold, 0, false, true},
                        {&WMain::btnItalic, 0, false, false}};
  for (const Step& s : steps) {
    Fl_Button* b = (*wm).*s.button;
    b->value(s.value);  // as the toolkit flips a toggle before its callback
    b->do_callback();
    Pump();
    Sheet expected{Expected(testing_helpers::ttf_font(), "Hg Wy", 40, s.bold, s.italic)};
    EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get())) << b->label() << " " << s.value;
    EXPECT_TRUE(b->active());
    EXPECT_TRUE(wm->btnRender->active());
  }
}

// Each choice of the Rendering menu renders again at once: the sheet is the
// one the composition makes of the same request; the choices add up, and
// going back to the defaults gives the plain sheet again.
TEST_F(RenderTest, RenderingMenuRendersAgainAtOnce) {
  StartWithFont();
  wm->inpText->value("Hg Wy");
  Render();
  const struct {
    const char* item;
    Hinting hinting;
    Antialias antialias;
    std::optional<uint32_t> foreground, background;
  } steps[] = {
      {"Anti-aliasing/lcd", Hinting::kFull, Antialias::kLcd, {}, {}},
      {"Hinting/none", Hinting::kNone, Antialias::kLcd, {}, {}},
      {"Text colour/black", Hinting::kNone, Antialias::kLcd, 0x000000FFu, {}},
      {"Background/white", Hinting::kNone, Antialias::kLcd, 0x000000FFu, 0xFFFFFFFFu},
      {"Anti-aliasing/mono", Hinting::kNone, Antialias::kMono, 0x000000FFu, 0xFFFFFFFFu},
      {"Background/default (dark)", Hinting::kNone, Antialias::kMono, 0x000000FFu, {}},
      {"Text colour/default (white)", Hinting::kNone, Antialias::kMono, {}, {}},
      {"Hinting/full", Hinting::kFull, Antialias::kMono, {}, {}},
      {"Anti-aliasing/gray", Hinting::kFull, Antialias::kGray, {}, {}},
  };
  for (const auto& s : steps) {
    const Fl_Menu_Item* item = wm->mnuRendering->find_item(s.item);
    ASSERT_NE(item, nullptr) << s.item;
    wm->mnuRendering->picked(item);  // as a click on the item does
    Pump();
    SheetRequest request;
    request.text = "Hg Wy";
    request.sizes = {40};
    request.mode = RenderMode{s.hinting, s.antialias};
    request.foreground = s.foreground;
    request.background = s.background;
    std::vector<unsigned char> bytes = testing_helpers::read_file(testing_helpers::ttf_font());
    FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    SheetPlan plan;
    RgbImagePtr expected = make_picture(font, &plan, request, kSheetBackgroundColor);
    ASSERT_TRUE(expected) << s.item;
    EXPECT_TRUE(same_pixels(wm->sheet, expected.get())) << s.item;
    if (s.antialias != Antialias::kLcd || s.hinting != Hinting::kFull) continue;
    // The readout over a colour fringe names the pixel as drawn.
    const RgbImage* sheet = wm->sheet;
    int fx = -1, fy = -1;
    for (int y = 0; y < sheet->h() && fx < 0; ++y)
      for (int x = 0; x < sheet->w() && fx < 0; ++x) {
        const unsigned char* p = sheet->pixels() + (size_t(y) * sheet->w() + x) * 4;
        if (p[0] != p[1] && p[1] != p[2] && p[0] != p[2] && p[0] > 0x60) fx = x, fy = y;
      }
    ASSERT_GE(fx, 0) << "no fringe in the lcd sheet";
    Fl::e_x = wm->viewer->x() + static_cast<int>(wm->viewer->view().widget_x(fx));
    Fl::e_y = wm->viewer->y() + static_cast<int>(wm->viewer->view().widget_y(fy));
    wm->viewer->handle(FL_MOVE);
    Pump();
    const unsigned char* p = sheet->pixels() + (size_t(fy) * sheet->w() + fx) * 4;
    char rgba[32];
    std::snprintf(rgba, sizeof rgba, "RGBA %02X %02X %02X %02X", p[0], p[1], p[2], p[3]);
    EXPECT_NE(wm->viewer->readout().find(rgba), std::string::npos)
        << wm->viewer->readout() << " at " << fx << "," << fy << ", want " << rgba;
  }
  Sheet plain{Expected(testing_helpers::ttf_font(), "Hg Wy", 40)};
  EXPECT_TRUE(same_pixels(wm->sheet, plain.image.get()));
}

// The first widget of type T under `group`, depth first; null for none.
template <typename T>
T* find_widget(Fl_Group* group) {
  for (int i = 0; group && i < group->children(); ++i) {
    if (T* t = dynamic_cast<T*>(group->child(i))) return t;
    if (T* t = find_widget<T>(group->child(i)->as_group())) return t;
  }
  return nullptr;
}

// "other..." asks for a colour word in the toolkit's input dialog: a good
// one renders at once and is saved, one that means nothing keeps the
// colour and says why, and the menu then checks the colour in force.
TEST_F(RenderTest, OtherColourIsTypedIn) {
  StartWithFont();
  wm->inpText->value("Hg");
  Render();
  const struct {
    const char* item;
    const char* typed;
    std::optional<uint32_t> foreground, background;
    bool problem;
  } steps[] = {
      {"Text colour/other...", "336699", 0x336699FFu, {}, false},
      {"Background/other...", "FFEEDD80", 0x336699FFu, 0xFFEEDD80u, false},
      {"Background/other...", "#FFF", 0x336699FFu, 0xFFEEDD80u, true},
  };
  for (const auto& s : steps) {
    static const char* typed;
    typed = s.typed;
    // Fills in the dialog once it is up, and presses its OK button.
    Fl::add_timeout(0.2, [](void*) {
      Fl_Window* dialog = Fl::modal();
      Fl_Input* input = find_widget<Fl_Input>(dialog);
      Fl_Return_Button* ok = find_widget<Fl_Return_Button>(dialog);
      if (!input || !ok) return;
      input->value(typed);
      ok->do_callback();
    });
    wm->mnuRendering->picked(wm->mnuRendering->find_item(s.item));
    Pump();
    EXPECT_EQ(wm->renderingChoice.foreground, s.foreground) << s.typed;
    EXPECT_EQ(wm->renderingChoice.background, s.background) << s.typed;
    EXPECT_EQ(wm->infoProblem, s.problem) << s.typed << ": " << wm->fontInfo;
    SheetRequest request;
    request.text = "Hg";
    request.sizes = {40};
    request.foreground = s.foreground;
    request.background = s.background;
    std::vector<unsigned char> bytes = testing_helpers::read_file(testing_helpers::ttf_font());
    FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    SheetPlan plan;
    RgbImagePtr expected = make_picture(font, &plan, request, kSheetBackgroundColor);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(same_pixels(wm->sheet, expected.get())) << s.typed;
    // The typed colour stands checked, no preset beside it.
    EXPECT_NE(wm->mnuRendering->find_item(s.item)->value(), 0) << s.typed;
    EXPECT_EQ(wm->mnuRendering->find_item("Text colour/black")->value(), 0) << s.typed;
    EXPECT_EQ(wm->mnuRendering->find_item("Background/white")->value(), 0) << s.typed;
  }
  ASSERT_TRUE(wm->SaveSettings());
  const std::string saved = testing_helpers::read_bytes(SettingsFile());
  EXPECT_NE(saved.find("foreground=336699FF"), std::string::npos) << saved;
  EXPECT_NE(saved.find("background=FFEEDD80"), std::string::npos) << saved;
}

// "fi" renders again at once, shaped; off again, the sheet is the plain one.
TEST_F(RenderTest, ShapingRendersAgainAtOnce) {
  StartWithFont();
  const char* text = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 AV";  // Arabic, then Latin
  wm->inpText->value(text);
  Render();
  Sheet plain{Expected(testing_helpers::ttf_font(), text, 40)};
  Sheet shaped{Expected(testing_helpers::ttf_font(), text, 40, false, false, 40, true)};
  ASSERT_FALSE(same_pixels(plain.image.get(), shaped.image.get()));
  EXPECT_TRUE(same_pixels(wm->sheet, plain.image.get()));
  for (int value : {1, 0}) {
    wm->btnShape->value(value);  // as the toolkit flips a toggle before its callback
    wm->btnShape->do_callback();
    Pump();
    EXPECT_TRUE(same_pixels(wm->sheet, value ? shaped.image.get() : plain.image.get())) << value;
    EXPECT_TRUE(wm->btnShape->active());
    EXPECT_TRUE(wm->btnRender->active());
  }
}

// Texts of deeply nested bidirectional controls, shaped: the saved text
// that crashed FriBidi and deeper mixtures with marks each render the sheet
// the composition makes of them.
TEST_F(RenderTest, DeepBidiControlsRenderShaped) {
  StartWithFont();
  std::vector<std::string> texts = {
      testing_helpers::read_bytes(testing_helpers::fixture("bidi-deep-77cp.txt"))};
  std::string deep = "\xD7\x90";  // U+05D0
  for (int i = 0; i < 3000; ++i) {
    deep += i % 3 == 0 ? "\xE2\x80\xAB" : i % 3 == 1 ? "\xE2\x80\xAE" : "\xE2\x81\xA7";
    if (i % 50 == 0) deep += "a\xCC\x81";  // a letter and a combining acute
  }
  texts.push_back(deep + "b\n" + deep.substr(0, 600));
  wm->btnShape->value(1);
  wm->btnShape->do_callback();
  Pump();
  for (const std::string& text : texts) {
    wm->inpText->value(text.c_str());
    Render();
    Sheet expected{Expected(testing_helpers::ttf_font(), text, 40, false, false, 40, true)};
    ASSERT_NE(expected.image, nullptr);
    EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get())) << text.size();
  }
}

// After a render with characters the font lacks, the info box counts them,
// under the font's name; a render without any drops the count.
TEST_F(RenderTest, MissingCharactersAreCounted) {
  StartWithFont();
  const std::string name = wm->boxFontInfo->label();
  struct Step {
    const char* text;
    int shape;
    const char* says;  // "" : the font's name alone
  };
  const Step steps[] = {
      {"\xE6\xBC\xA2\xE5\xAD\x97 ab", 0, "\n2 characters missing"},  // two CJK characters
      // U+1F980 is one character above U+FFFF; lines are summed.
      {"a\xF0\x9F\xA6\x80\nb\xE6\xBC\xA2", 1, "\n2 characters missing"},
      {"\xE6\xBC\xA2", 0, "\n1 character missing"},
      {"abc", 0, ""},
  };
  for (const Step& step : steps) {
    wm->inpText->value(step.text);
    wm->btnShape->value(step.shape);
    Render();
    EXPECT_EQ(std::string(wm->boxFontInfo->label()), name + step.says) << step.text;
  }
}

TEST_F(WindowTest, RestartRestoresShaping) {
  Start();
  wm->btnShape->value(1);
  wm->btnShape->do_callback();
  Pump();
  Close();
  wm.reset();
  std::ifstream in(SettingsFile());
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find("shaping=1"), std::string::npos) << file;
  Start();
  EXPECT_EQ(wm->btnShape->value(), 1);
}

TEST_F(WindowTest, WithoutAFontNothingRenders) {
  Start();
  Render();
  wm->btnBold->value(1);
  wm->btnBold->do_callback();
  Pump();
  EXPECT_EQ(wm->sheet, nullptr);
  EXPECT_EQ(wm->viewer->image(), nullptr);
  EXPECT_TRUE(wm->btnRender->active());
  EXPECT_TRUE(wm->btnBold->active());
  // The user is told what to do, and the text stays.
  EXPECT_STREQ(wm->boxFontInfo->label(), "Load a font first");
  EXPECT_STREQ(wm->inpText->value(), kPrompt);
}

// Enter in the size field renders, at the size it shows.
TEST_F(RenderTest, EnterInTheSizeFieldRenders) {
  StartWithFont();
  wm->inpText->value("Hg");
  wm->inpFontSize->value(12);
  // The field's callback as the toolkit makes it on Enter.
  wm->inpFontSize->do_callback();
  Pump();
  Sheet expected{Expected(testing_helpers::ttf_font(), "Hg", 12)};
  EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get()));
  EXPECT_EQ(wm->inpFontSize->when(), FL_WHEN_ENTER_KEY | FL_WHEN_NOT_CHANGED);
}

// Keys as the toolkit delivers them to the window with the text input
// focused: the window's shortcuts come first.
int Key(WMain& wm, int key, int state) {
  Fl::e_keysym = key;
  Fl::e_state = state;
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
  int used = Fl::handle(FL_KEYBOARD, wm.window);
  Fl::e_state = 0;
  return used;
}

TEST_F(RenderTest, CtrlPageDownStepsThroughFaces) {
  StartWithFont();
  ASSERT_EQ(Drop(testing_helpers::ttc_font()), 1);
  const long faces = wm->fonts->face_count();
  ASSERT_GE(faces, 2);
  wm->inpText->take_focus();
  EXPECT_EQ(Key(*wm, FL_Page_Down, FL_CTRL), 1);
  Pump();
  EXPECT_EQ(wm->fonts->face(), 1);
  const std::string info = wm->boxFontInfo->label();
  EXPECT_NE(info.find(", face 2 of " + std::to_string(faces)), std::string::npos) << info;
  EXPECT_NE(std::string(wm->window->label()).find("(face 2 of"), std::string::npos)
      << wm->window->label();
  // The sheet is the second face's.
  std::vector<unsigned char> bytes = testing_helpers::read_file(testing_helpers::ttc_font());
  FontRenderer second(bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
  SheetLines lines = make_sheet_lines(second, kPrompt, 40, false, false);
  Sheet expected{compose_sheet(lines, wm->viewer->color() | 0xFF)};
  EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get()));
  EXPECT_EQ(Key(*wm, FL_Page_Up, FL_CTRL), 1);
  Pump();
  EXPECT_EQ(wm->fonts->face(), 0);
  // Page Down alone is the text input's.
  EXPECT_EQ(Key(*wm, FL_Page_Down, 0), 1);
  EXPECT_EQ(wm->fonts->face(), 0);
}

// The sheet on screen as a PNG: its very pixels, and text chunks that say
// how to make it again, as the command line writes them.
TEST_F(RenderTest, ExportWritesTheSheetOnScreen) {
  StartWithFont();
  wm->inpText->value("Hg \xD0\x96\nWy");
  wm->inpFontSize->value(24);
  wm->btnItalic->value(1);
  Render();
  wm->inpText->value("typed after the render");  // not what the sheet shows
  const std::string path = dir + "/out.png";
  ASSERT_TRUE(wm->ExportSheetTo(path));
  // The notice comes under the font's name, which stays.
  EXPECT_STREQ(wm->boxFontInfo->label(), "DejaVuSans.ttf: DejaVu Sans Book\nwrote out.png");
  cli_png::Decoded png = cli_png::decode(path);
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, static_cast<unsigned>(wm->sheet->w()));
  ASSERT_EQ(png.height, static_cast<unsigned>(wm->sheet->h()));
  const size_t bytes = static_cast<size_t>(png.width) * png.height * 4;
  ASSERT_EQ(png.pixels.size(), bytes);
  EXPECT_EQ(std::memcmp(png.pixels.data(), wm->sheet->pixels(), bytes), 0);
  EXPECT_EQ(png.texts["Font file"], testing_helpers::ttf_font());
  EXPECT_EQ(png.texts["Face index"], "0");
  EXPECT_EQ(png.texts["Family"], "DejaVu Sans");
  EXPECT_EQ(png.texts["Size"], "24");
  EXPECT_EQ(png.texts["Bold"], "no");
  EXPECT_EQ(png.texts["Italic"], "yes");
  EXPECT_EQ(png.texts["Text"], "Hg \xD0\x96\nWy");
  EXPECT_EQ(png.texts["Software"].rfind("glyphwick ", 0), 0u);
  // A folder that cannot be written says so, and nothing is left behind.
  EXPECT_FALSE(wm->ExportSheetTo(dir + "/no such folder/out.png"));
  EXPECT_EQ(std::string(wm->boxFontInfo->label()).rfind("DejaVuSans.ttf: DejaVu Sans Book\n"
                                                        "cannot write out.png", 0),
            0u)
      << wm->boxFontInfo->label();
}

// A long Render lets the window answer: what arrives meanwhile (a new
// Render, a new font, closing) stops it, and the sheet that comes out is
// the one the last request asks for, pixel for pixel.
class LongRenderTest : public RenderTest {
 protected:
  // 500 lines at 100 px: long enough for several progress steps, each line
  // image drawn onto the sheet and released in turn.
  static std::string LongText() {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "WWWWWWWWWW\n";
    return text;
  }
  // Runs `during` from the first moment the running Render lets the window
  // answer, then Renders.
  void RenderWith(std::function<void(WMain&)> during) {
    struct Call {
      WMain* wm;
      std::function<void(WMain&)> during;
      bool ran = false;
    } call{wm.get(), std::move(during)};
    Fl::add_timeout(0.0, [](void* data) {
      Call* c = static_cast<Call*>(data);
      c->ran = true;
      c->during(*c->wm);
    }, &call);
    wm->btnRender->do_callback();
    Pump();
    ASSERT_TRUE(call.ran);
  }
};

TEST_F(LongRenderTest, ANewRenderReplacesTheRunningOne) {
  StartWithFont();
  wm->inpText->value(LongText().c_str());
  wm->inpFontSize->value(100);
  bool saw_progress = false;
  RenderWith([&](WMain& w) {
    // The lines are measured first, then drawn; either is progress.
    const std::string said = w.boxFontInfo->label();
    saw_progress = said.rfind("rendering line ", 0) == 0 || said.rfind("measuring line ", 0) == 0;
    EXPECT_TRUE(w.btnRender->active()) << "a running Render can be pressed again";
    w.inpText->value("Hg");
    w.inpFontSize->value(40);
    w.btnRender->do_callback();
  });
  EXPECT_TRUE(saw_progress);
  Sheet expected{Expected(testing_helpers::ttf_font(), "Hg", 40)};
  EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get()));
  EXPECT_EQ(std::string(wm->boxFontInfo->label()).find("rendering"), std::string::npos);
}

TEST_F(LongRenderTest, ANewFontWaitsForTheRunningRenderToStop) {
  StartWithFont();
  wm->inpText->value(LongText().c_str());
  wm->inpFontSize->value(100);
  RenderWith([&](WMain& w) {
    Fl::e_text = const_cast<char*>(testing_helpers::otf_font());
    Fl::e_length = static_cast<int>(std::strlen(testing_helpers::otf_font()));
    w.viewer->handle(FL_PASTE);
    Fl::e_text = nullptr;
    Fl::e_length = 0;
    // The renderer in use is still the one the run started with.
    EXPECT_STREQ(w.fontRenderer->familyName(), "DejaVu Sans");
  });
  ASSERT_NE(wm->fontRenderer, nullptr);
  EXPECT_STREQ(wm->fontRenderer->familyName(), "FreeSerif");
  Sheet expected{Expected(testing_helpers::otf_font(), LongText(), 100)};
  EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get()));
}

TEST_F(LongRenderTest, ClosingStopsTheRunningRender) {
  StartWithFont();
  Snapshot before = snapshot(wm->sheet);
  wm->inpText->value(LongText().c_str());
  wm->inpFontSize->value(100);
  RenderWith([&](WMain& w) { w.window->do_callback(); });
  EXPECT_FALSE(wm->window->shown());
  EXPECT_TRUE(unchanged(before, wm->sheet)) << "the stopped run made no sheet";
}

// An "@" starts a symbol in a toolkit label, and some names crash its
// drawing: a file name that holds one is shown as it reads.
TEST_F(WindowTest, InfoBoxShowsAnAtSignAsItReads) {
  Start();
  for (const char* name : {"@2 not a symbol.ttf", "@-3+ face@@.ttf", "x@"}) {
    ASSERT_EQ(Drop(dir + "/" + name), 1);
    Pump();  // draws the box
    std::string shown;
    for (const char* p = wm->boxFontInfo->label(); *p; ++p) {
      shown += *p;
      if (p[0] == '@') ++p;  // "@@" draws as one "@"
    }
    EXPECT_EQ(shown, std::string("cannot read ") + name + ": no such file");
  }
}

TEST_F(WindowTest, EscapeKeepsTheWindowAndCtrlQClosesIt) {
  Start();
  wm->inpText->take_focus();
  wm->inpText->value("typed");
  Key(*wm, FL_Escape, 0);
  Pump();
  EXPECT_TRUE(wm->window->shown());
  EXPECT_EQ(Key(*wm, 'q', FL_CTRL), 1);
  Pump();
  EXPECT_FALSE(wm->window->shown());
  wm.reset();
  Start();
  EXPECT_STREQ(wm->inpText->value(), "typed");  // Ctrl+Q saved on the way out
}

// The font file changes on disk while the window shows it: the sheet
// follows within half a second; a broken write keeps the last good font.
TEST_F(RenderTest, RendersAgainWhenTheFontFileChanges) {
  Start();
  const std::string path = dir + "/build.ttf";
  fs::copy_file(testing_helpers::ttf_font(), path);
  ASSERT_EQ(Drop(path), 1);
  auto wait_for_family = [&](const char* family) {
    for (int i = 0; i < 60; ++i) {  // up to 0.6 s
      Fl::wait(0.01);
      if (wm->fontRenderer && std::strcmp(wm->fontRenderer->familyName(), family) == 0) return true;
    }
    return false;
  };
  fs::copy_file(testing_helpers::otf_font(), path + ".new");
  fs::rename(path + ".new", path);
  ASSERT_TRUE(wait_for_family("FreeSerif"));
  Pump();
  Sheet serif{Expected(testing_helpers::otf_font(), kPrompt, 40)};
  EXPECT_TRUE(same_pixels(wm->sheet, serif.image.get()));

  std::ofstream(path, std::ios::trunc) << "half-written";
  for (int i = 0; i < 60; ++i) Fl::wait(0.01);
  EXPECT_STREQ(wm->fontRenderer->familyName(), "FreeSerif");
  EXPECT_NE(std::string(wm->boxFontInfo->label()).find("build.ttf is not a font file"),
            std::string::npos);
  EXPECT_TRUE(same_pixels(wm->sheet, serif.image.get()));

  fs::copy_file(testing_helpers::ttf_font(), path, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(wait_for_family("DejaVu Sans"));
  Pump();
  Sheet sans{Expected(testing_helpers::ttf_font(), kPrompt, 40)};
  EXPECT_TRUE(same_pixels(wm->sheet, sans.image.get()));
}

// The viewer draws the sheet at its image origin, pixel for pixel. The
// viewer is drawn into an offscreen surface: on the shared test display other
// windows may cover this one.
// A new Render keeps the viewer where the user scrolled it, as long as the
// new sheet still reaches there.
TEST_F(RenderTest, RenderAgainKeepsTheScrollPosition) {
  StartWithFont();
  ASSERT_GT(wm->viewer->view().max_scroll_x(), 100) << "the prompt is wider than the viewer";
  wm->viewer->scroll_to(100, 0);
  Render();
  ASSERT_NE(wm->sheet, nullptr);
  EXPECT_EQ(wm->viewer->view().scroll_x(), 100);
}

TEST_F(RenderTest, SheetIsDrawnAtTheViewersImageOrigin) {
  StartWithFont();
  Fl_Image_Surface surface(wm->viewer->w(), wm->viewer->h());
  surface.set_current();
  surface.draw(wm->viewer);
  Fl_RGB_Image* shot = surface.image();
  Fl_Display_Device::display_device()->set_current();
  ASSERT_NE(shot, nullptr);
  ASSERT_GE(shot->d(), 3);
  const unsigned char* s = wm->sheet->pixels();
  const unsigned char* v = reinterpret_cast<const unsigned char*>(shot->data()[0]);
  // Rows of the sheet across the first line image's top edge and inside it.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const unsigned char* want = s + (y * wm->sheet->w() + x) * 4;
      const unsigned char* got = v + ((y + 16) * shot->w() + x + 16) * shot->d();
      for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], want[c]) << x << "," << y << " channel " << c;
    }
  // The origin is where the viewer's view model puts the sheet's first
  // pixel; left of it lies the ruler, not the sheet.
  EXPECT_EQ(wm->viewer->view().widget_x(0), 16);
  EXPECT_EQ(wm->viewer->view().widget_y(0), 16);
  const unsigned char* ruler = v + (40 * shot->w() + 2) * shot->d();  // beside the labels
  EXPECT_EQ(ruler[0], 0x55);
  // The readout names the sheet's size and zoom while no pointer is over it,
  // and the sheet's lines come along for it.
  char size[64];
  std::snprintf(size, sizeof size, "sheet %d x %d px   zoom 1x", wm->sheet->w(), wm->sheet->h());
  EXPECT_EQ(wm->viewer->readout(), size);
  ASSERT_FALSE(wm->viewer->lines().empty());
  EXPECT_EQ(wm->viewer->lines()[0].number, 1);
  EXPECT_EQ(wm->viewer->lines()[0].origin_x, 10);
  EXPECT_EQ(wm->viewer->lines()[0].origin_y, 10);
  delete shot;
}

// ---------------------------------------------------------------------------
// Font drops

enum class DropText {
  kPlainPath,
  kTwoPaths,
  kNonAsciiFolders,
  kFileUri,
  kOtherFont,
  kFolder,
  kNotAFont,
  kPlainText,
  kEmpty,
  kShortRead,
  kOver4GiB,
};

enum class DropResult {
  kDejaVu,     // DejaVu Sans loaded, named and rendered
  kFreeSerif,  // FreeSerif stays and nothing is said (the empty drop does nothing)
  kOtherFont,  // the collection's first face loaded
  kKept,       // FreeSerif stays, box says why in the warning colour, sheet as before
};

struct DropCase {
  const char* name;
  DropText text;
  DropResult result;
  const char* message;  // for kKept: what the info box says
};

const DropCase kDropCases[] = {
    {"PlainPath", DropText::kPlainPath, DropResult::kDejaVu, nullptr},
    {"TwoPathsLoadTheFirst", DropText::kTwoPaths, DropResult::kDejaVu, nullptr},
    {"NonAsciiFolders", DropText::kNonAsciiFolders, DropResult::kDejaVu, nullptr},
    {"FileUriSpaceAndCrLf", DropText::kFileUri, DropResult::kDejaVu, nullptr},
    {"Collection", DropText::kOtherFont, DropResult::kOtherFont, nullptr},
    {"Folder", DropText::kFolder, DropResult::kKept, "is not a font file"},
    {"FileThatIsNoFont", DropText::kNotAFont, DropResult::kKept, "notes.ttf is not a font file"},
    {"PlainText", DropText::kPlainText, DropResult::kKept,
     "cannot read just some words: no such file"},
    {"EmptyText", DropText::kEmpty, DropResult::kFreeSerif, nullptr},
    // The file reports more bytes than a read delivers.
    {"ShortRead", DropText::kShortRead, DropResult::kKept, "cannot read enabled"},
    {"LengthBeyond32Bits", DropText::kOver4GiB, DropResult::kKept, "huge.ttf is not a font file"},
};

class DropTest : public WindowTest, public testing::WithParamInterface<DropCase> {
 protected:
  std::string CopyFont(const std::string& folder, const std::string& name) {
    fs::create_directories(folder);
    std::string path = folder + "/" + name;
    fs::copy_file(testing_helpers::ttf_font(), path);
    return path;
  }

  std::string MakeText(DropText kind) {
    switch (kind) {
      case DropText::kPlainPath:
        return testing_helpers::ttf_font();
      case DropText::kTwoPaths:
        return std::string(testing_helpers::ttf_font()) + "\n" + testing_helpers::otf_font();
      case DropText::kNonAsciiFolders:
        return CopyFont(dir +
                            "/\xD0\xA8\xD1\x80\xD0\xB8\xD1\x84\xD1\x82\xD1\x8B/"
                            "\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xB3\xE3\x83\x88",
                        "\xD0\xB4\xD0\xB6.ttf");
      case DropText::kFileUri: {
        CopyFont(dir + "/my fonts", "a b.ttf");
        return "file://" + dir + "/my%20fonts/a%20b.ttf\r\n";
      }
      case DropText::kOtherFont:
        return testing_helpers::ttc_font();
      case DropText::kFolder:
        return dir;
      case DropText::kNotAFont: {
        std::string path = dir + "/notes.ttf";
        std::ofstream(path) << "these are not the bytes of a font\n";
        return path;
      }
      case DropText::kPlainText:
        return "just some words";
      case DropText::kEmpty:
        return "";
      case DropText::kShortRead:
        return "/sys/kernel/mm/transparent_hugepage/enabled";
      case DropText::kOver4GiB: {
        std::string path = dir + "/huge.ttf";
        std::ofstream(path).close();
        fs::resize_file(path, (uintmax_t{1} << 32) + 1);  // sparse: no disk used
        return path;
      }
    }
    return "";
  }
};

TEST_P(DropTest, LoadsTheFirstFile) {
  const DropCase& c = GetParam();
  if (c.text == DropText::kShortRead && !fs::exists(MakeText(c.text)))
    GTEST_SKIP() << "no kernel file that reads shorter than its size";
  Start();
  // A font to come from, so that "as before" can be seen.
  ASSERT_EQ(Drop(testing_helpers::otf_font()), 1);
  ASSERT_TRUE(wm->fontRenderer && wm->fontRenderer->loaded());
  const std::string before_info = wm->boxFontInfo->label();
  const Fl_Color before_colour = wm->boxFontInfo->labelcolor();
  Snapshot before_sheet = snapshot(wm->sheet);
  FontRenderer* before_font = wm->fontRenderer;
  ASSERT_NE(before_sheet.image, nullptr);

  EXPECT_EQ(Drop(MakeText(c.text)), 1);
  EXPECT_TRUE(wm->btnRender->active());
  switch (c.result) {
    case DropResult::kDejaVu:
    case DropResult::kOtherFont: {
      ASSERT_NE(wm->fontRenderer, nullptr);
      EXPECT_TRUE(wm->fontRenderer->loaded());
      const char* font_path = c.result == DropResult::kDejaVu ? testing_helpers::ttf_font()
                                                              : testing_helpers::ttc_font();
      std::vector<unsigned char> bytes = testing_helpers::read_file(font_path);
      FontRenderer reference(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
      // The file's own name (a copy may be named differently), then family
      // and style; a collection also says which face of how many.
      std::string info = std::string(": ") + reference.familyName() + " " + reference.styleName();
      if (reference.faceCount() > 1)
        info += ", face 1 of " + std::to_string(reference.faceCount());
      const std::string label = wm->boxFontInfo->label();
      ASSERT_GE(label.size(), info.size());
      EXPECT_EQ(label.substr(label.size() - info.size()), info) << label;
      if (c.result == DropResult::kDejaVu) {
        EXPECT_EQ(info, ": DejaVu Sans Book");
      }
      // The box shows the window's own text, right-aligned.
      EXPECT_EQ(wm->boxFontInfo->label(), wm->fontInfo.c_str());
      EXPECT_TRUE(wm->boxFontInfo->align() & FL_ALIGN_RIGHT);
      EXPECT_EQ(wm->boxFontInfo->labelcolor(), before_colour);
      // The title names the file too.
      EXPECT_NE(std::string(wm->window->label()).find(label.substr(0, label.find(':'))),
                std::string::npos)
          << wm->window->label();
      Sheet expected{Expected(font_path, kPrompt, 40)};
      EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get()));
      break;
    }
    case DropResult::kFreeSerif:
      EXPECT_EQ(wm->fontRenderer, before_font);
      EXPECT_EQ(wm->boxFontInfo->label(), before_info);
      EXPECT_TRUE(unchanged(before_sheet, wm->sheet));
      break;
    case DropResult::kKept:
      // A font that does not load never costs the one the user had.
      EXPECT_EQ(wm->fontRenderer, before_font);
      EXPECT_NE(std::string(wm->boxFontInfo->label()).find(c.message), std::string::npos)
          << wm->boxFontInfo->label();
      EXPECT_NE(wm->boxFontInfo->labelcolor(), before_colour);
      EXPECT_TRUE(unchanged(before_sheet, wm->sheet));
      EXPECT_EQ(wm->viewer->image(), wm->sheet);
      // And a Render press renders with the kept font.
      Render();
      EXPECT_EQ(wm->fontRenderer, before_font);
      {
        Sheet expected{Expected(testing_helpers::otf_font(), kPrompt, 40)};
        EXPECT_TRUE(same_pixels(wm->sheet, expected.image.get()));
      }
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DropTest, testing::ValuesIn(kDropCases),
                         [](const testing::TestParamInfo<DropCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Settings

TEST_F(WindowTest, FirstStartTakesTheDefaultGeometry) {
  Start();
  EXPECT_EQ(wm->window->x(), 20);
  EXPECT_EQ(wm->window->y(), 20);
  EXPECT_EQ(wm->window->w(), 800);
  EXPECT_EQ(wm->window->h(), 500);
}

TEST_F(WindowTest, RestartRestoresGeometrySizeAndText) {
  Start();
  wm->window->resize(130, 140, 900, 640);
  wm->inpFontSize->value(12.7);
  wm->inpText->value("first line\nzweite Zeile \xC3\xA4");
  Close();
  EXPECT_FALSE(wm->window->shown());
  wm.reset();

  Start();
  EXPECT_EQ(wm->window->x(), 130);
  EXPECT_EQ(wm->window->y(), 140);
  EXPECT_EQ(wm->window->w(), 900);
  EXPECT_EQ(wm->window->h(), 640);
  EXPECT_EQ(wm->inpFontSize->value(), 12.0);  // 12.7 typed is stored as 12
  EXPECT_STREQ(wm->inpText->value(), "first line\nzweite Zeile \xC3\xA4");
}

TEST_F(WindowTest, RestartRestoresFontFaceBoldAndItalic) {
  Start();
  ASSERT_EQ(Drop(testing_helpers::ttc_font()), 1);
  wm->StepFace(1);
  wm->btnBold->value(1);
  wm->btnBold->do_callback();
  wm->btnItalic->value(1);
  wm->btnItalic->do_callback();
  Pump();
  Close();
  wm.reset();

  Start();
  ASSERT_NE(wm->fontRenderer, nullptr);
  EXPECT_EQ(wm->fonts->path(), testing_helpers::ttc_font());
  EXPECT_EQ(wm->fonts->face(), 1);
  EXPECT_EQ(wm->btnBold->value(), 1);
  EXPECT_EQ(wm->btnItalic->value(), 1);
  // The restored font is rendered at once.
  ASSERT_NE(wm->sheet, nullptr);
}

// A last font that is gone: the window starts with no font and says so.
TEST_F(WindowTest, GoneLastFontStartsWithNone) {
  const std::string path = dir + "/gone.ttf";
  fs::create_directories(dir);
  fs::copy_file(testing_helpers::ttf_font(), path);
  Start();
  ASSERT_EQ(Drop(path), 1);
  Close();
  wm.reset();
  fs::remove(path);

  Start();
  EXPECT_EQ(wm->fontRenderer, nullptr);
  EXPECT_EQ(wm->sheet, nullptr);
  EXPECT_NE(std::string(wm->boxFontInfo->label()).find("cannot read gone.ttf: no such file"),
            std::string::npos)
      << wm->boxFontInfo->label();
}

// Settings are written about a second after a change, not only on close.
TEST_F(WindowTest, TypingIsSavedWithoutClosing) {
  Start();
  wm->inpText->value("saved while open");
  wm->inpText->do_callback();  // as each typed key makes it
  for (int i = 0; i < 150 && testing_helpers::read_file(SettingsFile()).size() < 90; ++i)
    Fl::wait(0.01);
  const std::vector<unsigned char> bytes = testing_helpers::read_file(SettingsFile());
  const std::string content(bytes.begin(), bytes.end());
  // "saved while open" in base64.
  EXPECT_NE(content.find("usertexts=c2F2ZWQgd2hpbGUgb3Blbg=="), std::string::npos) << content;
  EXPECT_TRUE(wm->window->shown());
}

// Values a settings file can hold that no saved window would: the window
// must come up, render and close with them.
struct StoredCase {
  const char* name;
  const char* window;    // the WINDOW section's lines
  const char* fontsize;  // the fontsize value
};

const StoredCase kStoredCases[] = {
    {"ZeroSize", "X=20\nY=20\nW=0\nH=0\nD=0\n", "40"},
    {"NegativeSize", "X=20\nY=20\nW=-5\nH=-300\nD=0\n", "40"},
    {"HugeSize", "X=20\nY=20\nW=100000\nH=100000\nD=0\n", "40"},
    {"FarAwayPosition", "X=-2147483648\nY=2147483647\nW=800\nH=500\nD=7\n", "40"},
    {"FontSizeMinus5", "X=20\nY=20\nW=800\nH=500\nD=0\n", "-5"},
    {"FontSize100000", "X=20\nY=20\nW=800\nH=500\nD=0\n", "100000"},
    {"FontSizeIntMax", "X=20\nY=20\nW=800\nH=500\nD=0\n", "2147483647"},
};

class StoredValuesTest : public WindowTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValuesTest, WindowSurvives) {
  fs::create_directories(home.folder());
  std::ofstream(SettingsFile()) << "[WINDOW]\n"
                                << GetParam().window << "[USER]\nfontsize=" << GetParam().fontsize
                                << "\nworkingpath=\nusertexts=\n";
  Start();
  EXPECT_TRUE(wm->window->shown());
  EXPECT_EQ(wm->inpFontSize->value(), std::atof(GetParam().fontsize));
  ASSERT_EQ(Drop(testing_helpers::ttf_font()), 1);
  EXPECT_TRUE(wm->btnRender->active());
  wm->window->redraw();
  Pump();
  Close();
  EXPECT_FALSE(wm->window->shown());
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredValuesTest, testing::ValuesIn(kStoredCases),
                         [](const testing::TestParamInfo<StoredCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
