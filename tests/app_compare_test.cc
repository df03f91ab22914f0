// The window's comparison with the previous build, on the real window and
// the X display the test run provides: the watched font is overwritten with
// a build whose "o" moved (tools/make_compare_fonts.py); the Changes view,
// off until asked for, must mark exactly the pixels glyphwick-sheet
// --compare --diff-only marks, the info box must say how much changed, the
// flip must show the previous build in place, and the readout must give
// both builds' RGBA.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Multiline_Input.H>

#include "app/WMain.h"
#include "app/compare_view.h"
#include "app/startup.h"
#include "cli_png.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/compare.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace fs = std::filesystem;

namespace {

// The text is also pasted between single quotes into shell commands further down, so it must
// contain no single quote; the quotes keep its newlines intact.
const char kText[] = "hello world\nAVAVA\nfoo bar\nxyz 123\nno";

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    InitLocale();
    InitToolkitDefaults();
  }
};
// googletest takes ownership of the environment, so nothing here may delete it. The variable
// exists to make the registration run during static initialization, before any test starts.
testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Fl::check handles what is pending and returns without waiting, so work queued by one pass is
// picked up by the next.
void Pump() {
  for (int i = 0; i < 5; ++i) Fl::check();
  Fl::flush();
}

// Fills in FLTK's global event fields and dispatches the key as if it had been typed in the
// window. A zero e_length means no typed text, and e_state is cleared afterwards so that a held
// Ctrl or Shift does not leak into later events. The result is nonzero when something used the
// key.
int Key(WMain& wm, int key, int state) {
  Fl::e_keysym = key;
  Fl::e_state = state;
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
  const int used = Fl::handle(FL_KEYBOARD, wm.window);
  Fl::e_state = 0;
  return used;
}

// A null image never matches, so a missing sheet fails the expectation instead of crashing. The
// byte count assumes rows without padding, and the cast comes first so that the product is
// computed in size_t.
bool same_pixels(const RgbImage* a, const RgbImage* b) {
  if (!a || !b) return false;
  if (a->w() != b->w() || a->h() != b->h() || a->d() != b->d()) return false;
  return std::memcmp(a->pixels(), b->pixels(), static_cast<size_t>(a->w()) * a->h() * a->d()) == 0;
}

// Renders the reference without going through the window. The arguments must give the same result
// as the window's own settings, or the pixel comparisons fail. The bytes are declared before the
// renderer and so outlive it.
RgbImagePtr plain_sheet(const std::string& font_path, const std::string& text) {
  std::vector<unsigned char> bytes = testing_helpers::read_file(font_path);
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  return make_sheet(font, text, 40, false, false, kSheetBackgroundColor);
}

// Needs four readable bytes at p. The colour constants are unpacked from the highest byte down, so
// 0x11223344 matches the bytes 11 22 33 44, and a pixel one step off in any channel is no mark.
bool is_mark(const unsigned char* p) {
  const auto same = [p](uint32_t c) {
    return p[0] == (c >> 24) && p[1] == ((c >> 16) & 0xFF) && p[2] == ((c >> 8) & 0xFF) &&
           p[3] == (c & 0xFF);
  };
  return same(kAddedInkColor) || same(kRemovedInkColor);
}

class BuildDiff : public testing::Test {
 protected:
  // The watched copy must exist before the window is built, because its path is the window's start
  // font. A failed ASSERT here skips the test body, but TearDown still runs, which is harmless
  // with an empty wm.
  void SetUp() override {
    ASSERT_TRUE(home.ok());
    const std::string make = std::string("/usr/bin/python3 ") + GLYPHWICK_SOURCE_DIR +
                             "/tools/make_compare_fonts.py '" + testing_helpers::ttf_font() +
                             "' '" + builds.path() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    fs::copy_file(testing_helpers::ttf_font(), watched);
    WindowStart start;
    start.font_path = watched;
    wm = std::make_unique<WMain>(start);
    wm->inpText->value(kText);
    // Setting an FLTK widget's value does not run its callback, so the render has to be triggered
    // by hand.
    wm->btnRender->do_callback();
    Pump();
    ASSERT_NE(wm->sheet, nullptr);
  }
  // The window goes first, while the font file and the temporary directories still exist; the
  // directories are removed only when the fixture's members are destroyed.
  void TearDown() override {
    wm.reset();
    Fl::check();
  }

  // Overwrites the watched font in place with `build` and waits (up to 2 s)
  // until the window has reloaded it.
  bool Rewrite(const std::string& build) {
    // Kept only to compare addresses. It must not be dereferenced after the reload, when the old
    // renderer may be gone.
    FontRenderer* before = wm->fontRenderer;
    fs::copy_file(build, watched, fs::copy_options::overwrite_existing);
    // Fl::wait can return before its 10 ms are over when an event arrives, so 200 rounds are an
    // upper bound of about 2 s, not a fixed delay.
    for (int i = 0; i < 200; ++i) {
      Fl::wait(0.01);
      if (wm->fontRenderer != before && wm->fonts->previous_build() != nullptr) {
        Pump();
        return true;
      }
    }
    return false;
  }

  // A label may be null, and building a std::string from a null pointer is undefined, hence the
  // fallback.
  std::string Info() const { return wm->boxFontInfo->label() ? wm->boxFontInfo->label() : ""; }

  testing_helpers::SettingsHome home;
  testing_helpers::TempDir builds{"glyphwick-builds"};
  // Its initializer calls home.root(), so it must stay declared after home.
  const std::string watched = home.root() + "/build.ttf";
  std::unique_ptr<WMain> wm;
};

TEST_F(BuildDiff, ChangesViewMarksWhatTheCommandLineMarks) {
  ASSERT_TRUE(Rewrite(builds.file("outline.ttf")));
  // Off by default: the new build's sheet, as it always was.
  EXPECT_EQ(wm->btnChanges->value(), 0);
  RgbImagePtr new_sheet = plain_sheet(builds.file("outline.ttf"), kText);
  RgbImagePtr old_sheet = plain_sheet(testing_helpers::ttf_font(), kText);
  EXPECT_TRUE(same_pixels(wm->sheet, new_sheet.get()));
  // With a changed "o", the lines "hello world", "foo bar" and "no" differ, while "AVAVA" and "xyz
  // 123" have none: 3 of 5.
  EXPECT_NE(Info().find("3 of 5 lines changed"), std::string::npos) << Info();
  EXPECT_NE(Info().find("since the previous build"), std::string::npos) << Info();

  // The command line's marks of the same two builds.
  const std::string old_copy = builds.file("old.ttf"), marks = builds.file("marks.png");
  // The watched path now holds the new build, so the command line needs its own copy of the old
  // one.
  fs::copy_file(testing_helpers::ttf_font(), old_copy);
  const std::string cli = std::string("'") + GLYPHWICK_SHEET_BIN + "' '" + old_copy +
                          "' --compare '" + watched + "' --diff-only -t '" + kText + "' -o '" +
                          marks + "' 2>/dev/null";
  const int status = std::system(cli.c_str());
  // std::system returns a wait status that has to be unpacked first. Two builds that differ are
  // expected to give exit status 1, not 0.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 1);
  const cli_png::Decoded d = cli_png::decode(marks);
  ASSERT_TRUE(d.ok);

  ASSERT_EQ(Key(*wm, 'd', FL_CTRL), 1);
  Pump();
  EXPECT_EQ(wm->btnChanges->value(), 1);
  EXPECT_NE(Info().find("sky blue added ink, orange removed ink"), std::string::npos) << Info();
  ASSERT_NE(wm->sheet, nullptr);
  // The loop below uses offsets from the decoded PNG to read the window's sheet, so unequal sizes
  // must stop the test here.
  ASSERT_EQ(static_cast<unsigned>(wm->sheet->w()), d.width);
  ASSERT_EQ(static_cast<unsigned>(wm->sheet->h()), d.height);
  // Unmarked pixels may differ between the two images; only the position and colour of marks must
  // agree. If 120 pixels were marked and 118 had equal bytes, same_marks would fall short of
  // marked. Requiring more than zero marks keeps two empty results from passing.
  size_t marked = 0, same_marks = 0;
  for (size_t i = 0; i + 4 <= d.pixels.size(); i += 4) {
    const bool window_mark = is_mark(wm->sheet->pixels() + i);
    marked += window_mark;
    same_marks += window_mark && std::memcmp(wm->sheet->pixels() + i, &d.pixels[i], 4) == 0;
    EXPECT_EQ(window_mark, is_mark(&d.pixels[i])) << "pixel " << i / 4;
  }
  EXPECT_GT(marked, 0u);
  EXPECT_EQ(same_marks, marked);
  EXPECT_EQ(marked, wm->changes->diff().pixels());

  // The readout names both builds' pixels under the pointer: over a mark
  // they differ.
  int64_t mx = -1, my = -1;
  // Finds the first mark row by row. The break leaves only the inner loop, so the outer condition
  // on mx ends the search. In a sheet 200 wide, x 3 and y 2 give the offset (2 * 200 + 3) * 4 =
  // 1612.
  for (int64_t y = 0; y < wm->sheet->h() && mx < 0; ++y) {
    for (int64_t x = 0; x < wm->sheet->w(); ++x) {
      if (is_mark(wm->sheet->pixels() + (y * wm->sheet->w() + x) * 4)) {
        mx = x;
        my = y;
        break;
      }
    }
  }
  ASSERT_GE(mx, 0);
  const std::string said = wm->viewer->readout_extra(mx, my);
  const size_t at_new = said.find("new "), at_old = said.find("previous ");
  // Both positions must be found before the substr calls: npos + 4 would wrap around to 3 and
  // quietly compare the wrong text.
  ASSERT_NE(at_new, std::string::npos) << said;
  ASSERT_NE(at_old, std::string::npos) << said;
  // "new " is 4 characters long and "previous " 9, so each substr starts right after its label and
  // takes the 11 characters that follow.
  EXPECT_NE(said.substr(at_new + 4, 11), said.substr(at_old + 9, 11)) << said;

  // Ctrl+D again: the new sheet comes back.
  ASSERT_EQ(Key(*wm, 'd', FL_CTRL), 1);
  Pump();
  EXPECT_TRUE(same_pixels(wm->sheet, new_sheet.get()));

  // The flip shows the previous build in place, and back; the button too.
  ASSERT_EQ(Key(*wm, 'b', FL_CTRL), 1);
  Pump();
  EXPECT_TRUE(same_pixels(wm->sheet, old_sheet.get()));
  EXPECT_NE(Info().find("showing the previous build"), std::string::npos) << Info();
  ASSERT_EQ(Key(*wm, 'b', FL_CTRL), 1);
  Pump();
  EXPECT_TRUE(same_pixels(wm->sheet, new_sheet.get()));
  // value(1) only sets the button's state; do_callback then does what a click would.
  wm->btnChanges->value(1);
  wm->btnChanges->do_callback();
  Pump();
  EXPECT_EQ(wm->changes->show(), CompareView::Show::kChanges);
}

TEST_F(BuildDiff, AnIdenticalBuildShowsNoVisibleChange) {
  const std::string copy = builds.file("same.ttf");
  fs::copy_file(testing_helpers::ttf_font(), copy);
  // Rewrite succeeds only once a new renderer is in place, so even a file with the same bytes has
  // to be reloaded and compared.
  ASSERT_TRUE(Rewrite(copy));
  EXPECT_NE(Info().find("no visible change since the previous build"), std::string::npos)
      << Info();
  ASSERT_EQ(Key(*wm, 'd', FL_CTRL), 1);
  Pump();
  ASSERT_NE(wm->sheet, nullptr);
  // ASSERT rather than EXPECT, so the first stray mark ends the test instead of reporting every
  // pixel.
  for (size_t i = 0; i < static_cast<size_t>(wm->sheet->w()) * wm->sheet->h(); ++i)
    ASSERT_FALSE(is_mark(wm->sheet->pixels() + i * 4)) << "pixel " << i;
  // Typing renders both builds again: the comparison follows the text.
  wm->inpText->value("o");
  wm->btnRender->do_callback();
  Pump();
  EXPECT_NE(Info().find("no visible change"), std::string::npos) << Info();
}

TEST_F(BuildDiff, AnotherFontEndsTheComparison) {
  ASSERT_TRUE(Rewrite(builds.file("advance.ttf")));
  // Confirms that the box reports a change first, so that its absence after OpenFont means
  // something.
  EXPECT_NE(Info().find("lines changed"), std::string::npos) << Info();
  ASSERT_TRUE(wm->OpenFont(testing_helpers::otf_font(), 0));
  Pump();
  EXPECT_FALSE(wm->changes->active());
  EXPECT_EQ(Info().find("changed"), std::string::npos) << Info();
  RgbImagePtr serif = plain_sheet(testing_helpers::otf_font(), kText);
  EXPECT_TRUE(same_pixels(wm->sheet, serif.get()));
  // Ctrl+B without a comparison changes nothing.
  ASSERT_EQ(Key(*wm, 'b', FL_CTRL), 1);
  Pump();
  EXPECT_TRUE(same_pixels(wm->sheet, serif.get()));
}

}  // namespace

namespace {

// A second font: `glyphwick A B`, a drop with Shift held, Ctrl+Shift+K.
class SecondFont : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.ok()); }
  void TearDown() override {
    wm.reset();
    Fl::check();
  }
  // Called by each test rather than by SetUp, because the tests start with different comparison
  // paths.
  void Start(const std::string& compare) {
    WindowStart start;
    start.font_path = testing_helpers::ttf_font();
    start.compare_path = compare;
    wm = std::make_unique<WMain>(start);
    wm->inpText->value(kText);
    wm->btnRender->do_callback();
    Pump();
  }
  // Hands the drop straight to the viewer as FL_PASTE, the event in which FLTK delivers dropped
  // text. The terminating zero is not counted in e_length. The globals are reset before Pump, so
  // the handler must read Shift during the call, and e_text must not outlive the local copy it
  // points to.
  int ShiftDrop(const std::string& path) {
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    Fl::e_text = copy.data();
    Fl::e_length = static_cast<int>(path.size());
    Fl::e_state = FL_SHIFT;
    const int handled = wm->viewer->handle(FL_PASTE);
    Fl::e_state = 0;
    Fl::e_text = nullptr;
    Fl::e_length = 0;
    Pump();
    return handled;
  }
  std::string Info() const { return wm->boxFontInfo->label() ? wm->boxFontInfo->label() : ""; }

  testing_helpers::SettingsHome home;
  testing_helpers::TempDir out{"glyphwick-second"};
  std::unique_ptr<WMain> wm;
};

TEST_F(SecondFont, EachLineWithBothAndTheCommandLinesMarks) {
  Start(testing_helpers::otf_font());
  ASSERT_TRUE(wm->changes->second_font());
  ASSERT_NE(wm->sheet, nullptr);
  EXPECT_NE(Info().find("5 of 5 lines changed"), std::string::npos) << Info();
  EXPECT_NE(Info().find("against"), std::string::npos) << Info();
  // The sheet holds both fonts' lines and the marked ones.
  RgbImagePtr a = plain_sheet(testing_helpers::ttf_font(), kText);
  RgbImagePtr b = plain_sheet(testing_helpers::otf_font(), kText);
  // Strictly greater, because the marked lines need room beyond the two plain sheets.
  EXPECT_GT(wm->sheet->h(), a->h() + b->h());

  const std::string marks = out.file("marks.png");
  const std::string cli = std::string("'") + GLYPHWICK_SHEET_BIN + "' '" +
                          testing_helpers::ttf_font() + "' --compare '" +
                          testing_helpers::otf_font() + "' --diff-only -t '" + kText + "' -o '" +
                          marks + "' 2>/dev/null";
  const int status = std::system(cli.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 1);
  const cli_png::Decoded d = cli_png::decode(marks);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(Key(*wm, 'd', FL_CTRL), 1);
  Pump();
  ASSERT_NE(wm->sheet, nullptr);
  ASSERT_EQ(static_cast<unsigned>(wm->sheet->w()), d.width);
  ASSERT_EQ(static_cast<unsigned>(wm->sheet->h()), d.height);
  // Stricter than the check between builds: the whole image must match the command line's byte for
  // byte, not just the marks. The size checks above keep the read within the window's sheet.
  EXPECT_EQ(std::memcmp(wm->sheet->pixels(), d.pixels.data(), d.pixels.size()), 0);

  ASSERT_EQ(Key(*wm, 'b', FL_CTRL), 1);  // B's own sheet in place
  Pump();
  EXPECT_TRUE(same_pixels(wm->sheet, b.get()));

  ASSERT_EQ(Key(*wm, 'k', FL_CTRL | FL_SHIFT), 1);  // the comparison ends
  Pump();
  EXPECT_FALSE(wm->changes->active());
  EXPECT_TRUE(same_pixels(wm->sheet, a.get()));
  EXPECT_EQ(Info().find("changed"), std::string::npos) << Info();
}

TEST_F(SecondFont, ShiftDropComparesAndABadFileIsSaid) {
  Start("");
  EXPECT_FALSE(wm->changes->active());
  ASSERT_EQ(ShiftDrop(testing_helpers::otf_font()), 1);
  EXPECT_TRUE(wm->changes->second_font());
  // The loaded font stays A.
  EXPECT_STREQ(wm->fontRenderer->familyName(), "DejaVu Sans");
  EXPECT_NE(Info().find("5 of 5 lines changed"), std::string::npos) << Info();
  EXPECT_NE(Info().find("against FreeSerif.otf: FreeSerif"), std::string::npos) << Info();

  // Plain text under a font's extension, so the refusal has to come from the content and not from
  // the file name.
  testing_helpers::write_bytes(out.file("fake.ttf"), "no font at all");
  EXPECT_FALSE(wm->CompareWith(out.file("fake.ttf")));
  Pump();
  EXPECT_NE(Info().find("fake.ttf is not a font file"), std::string::npos) << Info();
  EXPECT_TRUE(wm->changes->second_font());  // the compared font stays
}

}  // namespace
