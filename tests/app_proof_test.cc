// The window's proofing panel, built for real on the X display of the test
// run: a variable font's axis sliders and named instances, the waterfall's
// sizes field and Live, each compared pixel for pixel with what
// glyphwick-sheet makes of the same settings, and each kept per font in the
// settings file across a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Value_Input.H>

#include "app/WMain.h"
#include "app/export_name.h"
#include "app/proof_panel.h"
#include "app/startup.h"
#include "cli_png.h"
#include "cli_run.h"
#include "imgkit/rgbimg.h"
#include "sheet/recipe.h"
#include "test_helpers.h"
#include "viewer/Fl_RenderViewer.h"

namespace {

using namespace testing_helpers;

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    InitLocale();
    InitToolkitDefaults();
  }
};
testing::Environment* const toolkit_environment =
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

const char kText[] = "Wave AVA fig\nHamburgefonstiv";

class ProofWindow : public testing::Test {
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
  static void Pump() {
    for (int i = 0; i < 5; ++i) Fl::check();
    Fl::flush();
  }
  int Drop(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    Fl::e_text = copy.data();
    Fl::e_length = static_cast<int>(text.size());
    const int handled = wm->viewer->handle(FL_PASTE);
    Fl::e_text = nullptr;
    Fl::e_length = 0;
    Pump();
    return handled;
  }
  void SetText(const std::string& text) {
    wm->inpText->set_text(text);
    wm->btnRender->do_callback();
    Pump();
  }
  ProofPanel& panel() { return *wm->proofPanel; }
  // Moves axis slider `i` to `value` as a drag does: value, then callback.
  void Slide(size_t i, double value) {
    panel().sliders[i]->value(value);
    panel().sliders[i]->do_callback();
    Pump();
  }

  // glyphwick-sheet's picture of `text` with `args`, as raw RGBA rows.
  static cli_png::Decoded Cli(const std::string& font, const std::string& text,
                              std::vector<std::string> args) {
    TempDir out;
    const std::string png = out.file("sheet.png");
    args.insert(args.begin(), {font, "-t", text, "-o", png});
    const cli_testing::Outcome o = cli_testing::run_sheet(args);
    EXPECT_EQ(o.status, 0) << o.err;
    return cli_png::decode(png);
  }
  // True when the sheet on show is the PNG's picture, pixel for pixel.
  ::testing::AssertionResult ShowsPicture(const cli_png::Decoded& png) {
    const RgbImage* s = wm->sheet;
    if (!s) return ::testing::AssertionFailure() << "no sheet on show";
    if (!png.ok) return ::testing::AssertionFailure() << "no PNG";
    if (unsigned(s->w()) != png.width || unsigned(s->h()) != png.height || s->d() != 4)
      return ::testing::AssertionFailure() << "sheet " << s->w() << "x" << s->h() << ", PNG "
                                           << png.width << "x" << png.height;
    if (png.pixels.size() != size_t(s->w()) * s->h() * 4 ||
        std::memcmp(png.pixels.data(), s->pixels(), png.pixels.size()) != 0)
      return ::testing::AssertionFailure() << "the pixels differ";
    return ::testing::AssertionSuccess();
  }
  size_t AxisOf(const std::string& tag) {
    for (size_t i = 0; i < panel().axis_count(); ++i)
      if (panel().axis(i).tag == tag) return i;
    ADD_FAILURE() << "no axis " << tag;
    return 0;
  }

  SettingsHome home;
  std::unique_ptr<WMain> wm;
};

TEST_F(ProofWindow, PlainFontKeepsTheViewerWhole) {
  Start();
  // No axes and no layout features: nothing for the panel to show.
  ASSERT_EQ(Drop(fixture("rects.ttf")), 1);
  EXPECT_FALSE(panel().variable());
  EXPECT_EQ(panel().feature_count(), 0u);
  EXPECT_FALSE(panel().visible());
  EXPECT_EQ(wm->viewer->w(), wm->grpViewer->w());
  // Ctrl+P shows it (for the sizes and Live), and again hides it.
  Fl::e_keysym = 'p';
  Fl::e_state = FL_CTRL;
  EXPECT_TRUE(wm->HandleShortcut('p', FL_CTRL));
  EXPECT_TRUE(panel().visible());
  EXPECT_EQ(wm->viewer->w() + ProofPanel::kWidth, wm->grpViewer->w());
  EXPECT_EQ(panel().x() + panel().w(), wm->window->w());
  EXPECT_TRUE(wm->HandleShortcut('p', FL_CTRL));
  EXPECT_FALSE(panel().visible());
  EXPECT_EQ(wm->viewer->w(), wm->grpViewer->w());
  Fl::e_state = 0;
}

TEST_F(ProofWindow, VariableFontShowsItsAxesAndSaysSo) {
  Start();
  ASSERT_EQ(Drop(variable_font()), 1);
  ASSERT_TRUE(panel().variable());
  EXPECT_TRUE(panel().visible());
  const size_t w = AxisOf("wght");
  EXPECT_EQ(panel().axis(w).minimum, 100);
  EXPECT_EQ(panel().axis(w).maximum, 900);
  EXPECT_EQ(panel().sliders[w]->value(), panel().axis(w).fallback);
  EXPECT_NE(std::string(panel().sliders[w]->label()).find("default"), std::string::npos);
  EXPECT_NE(wm->fontInfo.find("variable"), std::string::npos) << wm->fontInfo;
  // The panel and the viewer share the viewer's area, side by side.
  EXPECT_EQ(wm->viewer->x() + wm->viewer->w(), panel().x());
  EXPECT_EQ(panel().x() + panel().w(), wm->window->w());
}

// A slider moved renders as glyphwick-sheet --variations at that value.
TEST_F(ProofWindow, SliderEqualsVariationsOnTheCommandLine) {
  Start();
  ASSERT_EQ(Drop(variable_font()), 1);
  SetText(kText);
  const RgbImage* before = wm->sheet;
  ASSERT_NE(before, nullptr);
  const size_t w = AxisOf("wght");
  Slide(w, 650);
  EXPECT_EQ(panel().variations().find("wght=650") != std::string::npos, true);
  EXPECT_TRUE(ShowsPicture(Cli(variable_font(), kText, {"--variations=" + panel().variations()})));
  EXPECT_TRUE(ShowsPicture(Cli(variable_font(), kText, {"--variations=wght=650"})));
  // Back at the default it is the default instance again, not 650 kept.
  Slide(w, panel().axis(w).fallback);
  EXPECT_TRUE(ShowsPicture(Cli(variable_font(), kText, {})));
}

TEST_F(ProofWindow, InstanceEqualsInstanceOnTheCommandLine) {
  Start();
  ASSERT_EQ(Drop(variable_font()), 1);
  SetText(kText);
  Fl_Choice* menu = panel().chcInstance;
  const int bold = menu->find_index("Bold");
  ASSERT_GT(bold, 0);
  menu->value(bold);
  menu->do_callback();
  Pump();
  EXPECT_EQ(panel().instance_name(), "Bold");
  EXPECT_EQ(panel().sliders[AxisOf("wght")]->value(), 700);
  EXPECT_NE(wm->fontInfo.find("instance Bold"), std::string::npos) << wm->fontInfo;
  EXPECT_TRUE(ShowsPicture(Cli(variable_font(), kText, {"--instance=Bold"})));
}

TEST_F(ProofWindow, TypedAxisValueOutOfRangeIsClampedAndShown) {
  Start();
  ASSERT_EQ(Drop(variable_font()), 1);
  const size_t w = AxisOf("wght");
  struct Case {
    double typed, kept;
  } cases[] = {{2000, 900}, {-5, 100}, {650.4, 650}, {350, 350}};
  for (const Case& c : cases) {
    panel().fields[w]->value(c.typed);
    panel().fields[w]->do_callback();
    Pump();
    EXPECT_EQ(panel().axis_value(w), c.kept) << c.typed;
    EXPECT_EQ(panel().fields[w]->value(), c.kept) << c.typed;
    EXPECT_EQ(panel().sliders[w]->value(), c.kept) << c.typed;
  }
}

TEST_F(ProofWindow, SixtyFourAxesScrollInsideThePanel) {
  Start();
  ASSERT_EQ(Drop(fixture("manyaxes.ttf")), 1);
  ASSERT_EQ(panel().axis_count(), 64u);
  Fl_Scroll* scroll = panel().scrAxes;
  // More rows than it shows: the scroll bar is on, and no row is drawn
  // outside the panel.
  Fl_Slider* last = panel().sliders.back();
  EXPECT_GT(last->y() + last->h(), scroll->y() + scroll->h());
  EXPECT_TRUE(scroll->scrollbar.visible());
  for (Fl_Slider* s : panel().sliders) {
    EXPECT_GE(s->x(), panel().x());
    EXPECT_LE(s->x() + s->w(), panel().x() + panel().w());
  }
  scroll->scroll_to(0, last->y() + last->h() - scroll->y() - scroll->h() + scroll->yposition());
  Pump();
  EXPECT_LE(last->y() + last->h(), scroll->y() + scroll->h());
  EXPECT_GE(last->y(), scroll->y());
  // The last axis works as the first does.
  Slide(63, 1000);
  EXPECT_NE(panel().variations().find("a063=1000"), std::string::npos);
}

TEST_F(ProofWindow, AxesAndInstanceAreKeptPerFont) {
  Start();
  ASSERT_EQ(Drop(variable_font()), 1);
  Slide(AxisOf("wght"), 321);
  ASSERT_EQ(Drop(fixture("manyaxes.ttf")), 1);
  Slide(5, 42);
  ASSERT_TRUE(wm->SaveSettings());
  wm.reset();
  Pump();
  Start();  // the last font: manyaxes.ttf
  ASSERT_EQ(panel().axis_count(), 64u);
  EXPECT_EQ(panel().axis_value(5), 42);
  EXPECT_EQ(panel().axis_value(4), 500);
  ASSERT_EQ(Drop(variable_font()), 1);
  EXPECT_EQ(panel().axis_value(AxisOf("wght")), 321);
}

TEST_F(ProofWindow, SettingsWithoutTheNewKeysReadAsBefore) {
  Start();
  ASSERT_EQ(Drop(variable_font()), 1);
  EXPECT_EQ(panel().instance_name(), "");
  EXPECT_EQ(panel().info_words(), "variable, default instance");
  EXPECT_EQ(panel().sizes_text(), "");
  EXPECT_FALSE(panel().live());
  SetText(kText);
  EXPECT_TRUE(ShowsPicture(Cli(variable_font(), kText, {})));
}

// The waterfall is glyphwick-sheet --sizes, pixel for pixel, and Ctrl+S
// would export that picture.
TEST_F(ProofWindow, WaterfallEqualsSizesOnTheCommandLine) {
  Start();
  ASSERT_EQ(Drop(ttf_font()), 1);
  SetText("Hamburgefonstiv AVA");
  panel().set_sizes_text("8,10,12,16,24,36,48");
  panel().inpSizes->do_callback();
  Pump();
  EXPECT_TRUE(ShowsPicture(Cli(ttf_font(), "Hamburgefonstiv AVA", {"--sizes=8,10,12,16,24,36,48"})));
  EXPECT_EQ(wm->shown.sizes.size(), 7u);
  EXPECT_TRUE(wm->shown.size_labels);
  // A list that does not read says so and renders the size field's size.
  panel().set_sizes_text("8,,x");
  panel().inpSizes->do_callback();
  Pump();
  EXPECT_NE(wm->fontInfo.find("do not read"), std::string::npos) << wm->fontInfo;
  EXPECT_TRUE(ShowsPicture(Cli(ttf_font(), "Hamburgefonstiv AVA", {})));
}

TEST_F(ProofWindow, LiveRendersAfterTypingWithoutRender) {
  Start();
  ASSERT_EQ(Drop(ttf_font()), 1);
  SetText("Wave");
  panel().set_live(true);
  panel().btnLive->do_callback();
  Pump();
  wm->inpText->take_focus();
  wm->inpText->position(wm->inpText->size());
  // A key typed as the toolkit delivers it.
  for (const char* key : {"r", "s"}) {
    Fl::e_keysym = key[0];
    Fl::e_text = const_cast<char*>(key);
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, wm->window);
  }
  Fl::e_text = nullptr;
  Fl::e_length = 0;
  Pump();
  EXPECT_STREQ(wm->inpText->value(), "Wavers");
  EXPECT_EQ(wm->shown.text, "Wavers");
  EXPECT_TRUE(ShowsPicture(Cli(ttf_font(), "Wavers", {})));
  // Off, typing leaves the sheet to Render.
  panel().set_live(false);
  panel().btnLive->do_callback();
  Fl::e_keysym = 'x';
  Fl::e_text = const_cast<char*>("x");
  Fl::e_length = 1;
  Fl::handle(FL_KEYBOARD, wm->window);
  Fl::e_text = nullptr;
  Fl::e_length = 0;
  Pump();
  EXPECT_EQ(wm->shown.text, "Wavers");
}

TEST_F(ProofWindow, LiveAndSizesAreKept) {
  Start();
  panel().set_live(true);
  panel().btnLive->do_callback();
  panel().set_sizes_text("12,24");
  panel().inpSizes->do_callback();
  ASSERT_TRUE(wm->SaveSettings());
  wm.reset();
  Pump();
  Start();
  EXPECT_TRUE(panel().live());
  EXPECT_EQ(panel().sizes_text(), "12,24");
}

TEST_F(ProofWindow, FeaturesAreListedWithTheirNames) {
  Start();
  ASSERT_EQ(Drop(fixture("manyfeatures.ttf")), 1);
  ASSERT_EQ(panel().feature_count(), 500u);
  EXPECT_TRUE(panel().visible());
  bool ss01 = false;
  for (size_t i = 0; i < panel().feature_count(); ++i)
    if (panel().feature(i).tag == "ss01") {
      ss01 = true;
      EXPECT_EQ(panel().feature(i).name, "Rounded Forms");  // the font's own name
    }
  EXPECT_TRUE(ss01);
  // 500 rows scroll inside the panel; none is drawn beside it.
  Fl_Scroll* scroll = panel().scrAxes;
  EXPECT_TRUE(scroll->scrollbar.visible());
  Fl_Choice* last = panel().featureChoices.back();
  EXPECT_GT(last->y(), scroll->y() + scroll->h());
  for (Fl_Choice* c : panel().featureChoices) EXPECT_GE(c->x(), panel().x());
  // A real font: the registered names of its tags.
  ASSERT_EQ(Drop(ttf_font()), 1);
  bool liga = false;
  for (size_t i = 0; i < panel().feature_count(); ++i)
    if (panel().feature(i).tag == "liga") {
      liga = true;
      EXPECT_EQ(panel().feature(i).name, "Standard Ligatures");
      EXPECT_TRUE(panel().feature(i).in_gsub);
    }
  EXPECT_TRUE(liga);
}

// A feature toggled renders as glyphwick-sheet --shape --features, and
// turns shaping on.
TEST_F(ProofWindow, FeatureEqualsFeaturesOnTheCommandLine) {
  Start();
  ASSERT_EQ(Drop(ttf_font()), 1);
  SetText("office affinity AVA");
  wm->btnShape->value(0);
  size_t liga = panel().feature_count();
  for (size_t i = 0; i < panel().feature_count(); ++i)
    if (panel().feature(i).tag == "liga") liga = i;
  ASSERT_LT(liga, panel().feature_count());
  struct Case {
    int state;
    const char* cli;
  } cases[] = {{2, "-liga"}, {1, "liga"}};
  for (const Case& c : cases) {
    Fl_Choice* choice = panel().featureChoices[liga];
    choice->value(c.state);
    choice->do_callback();
    Pump();
    EXPECT_EQ(wm->btnShape->value(), 1);
    EXPECT_EQ(panel().feature_settings(), c.cli);
    EXPECT_TRUE(ShowsPicture(Cli(ttf_font(), "office affinity AVA",
                                 {"--shape", std::string("--features=") + c.cli})))
        << c.cli;
  }
  // A script and a direction reach the shaper as --script and --direction.
  panel().inpScript->value("Latn");
  panel().inpScript->do_callback();
  panel().chcDirection->value(panel().chcDirection->find_index("rtl"));
  panel().chcDirection->do_callback();
  Pump();
  EXPECT_TRUE(ShowsPicture(Cli(ttf_font(), "office affinity AVA",
                               {"--shape", "--features=liga", "--script=Latn", "--direction=rtl"})));
}

TEST_F(ProofWindow, FeaturesAreKeptPerFont) {
  Start();
  ASSERT_EQ(Drop(fixture("manyfeatures.ttf")), 1);
  panel().featureChoices[3]->value(2);
  panel().featureChoices[3]->do_callback();
  const std::string tag = panel().feature(3).tag;
  ASSERT_TRUE(wm->SaveSettings());
  wm.reset();
  Pump();
  Start();
  ASSERT_EQ(panel().feature_count(), 500u);
  EXPECT_EQ(panel().feature_settings(), "-" + tag);
  EXPECT_EQ(panel().featureChoices[3]->value(), 2);
}

// A notice stands under the font's name and goes at the next Render the
// user asks for; a problem of the action itself stays with it.
TEST_F(ProofWindow, NoticeGoesAtTheNextRender) {
  Start();
  ASSERT_EQ(Drop(ttf_font()), 1);
  SetText("Wave");
  TempDir out;
  ASSERT_TRUE(wm->ExportSheetTo(out.file("x.png")));
  const std::string name = "DejaVuSans.ttf: DejaVu Sans Book";
  EXPECT_EQ(wm->fontInfo, name + "\nwrote x.png");
  // A click on Render, as the pointer makes it.
  Fl_Button* render = wm->btnRender;
  Fl::e_x = render->x() + render->w() / 2;
  Fl::e_y = render->y() + render->h() / 2;
  Fl::e_keysym = FL_Button + 1;
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_PUSH, wm->window);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, wm->window);
  Pump();
  EXPECT_EQ(wm->fontInfo, name);
  // A sizes list that does not read is said by the render it spoils.
  panel().set_sizes_text("x");
  panel().inpSizes->do_callback();
  Pump();
  EXPECT_EQ(wm->fontInfo.rfind("the sizes 'x' do not read", 0), 0u) << wm->fontInfo;
}

// A sample text replaces the text (Ctrl+Z brings it back) and renders; the
// menu offers the scripts the face covers whole.
TEST_F(ProofWindow, SampleTextReplacesTheTextUndoably) {
  Start();
  ASSERT_EQ(Drop(arabic_font()), 1);
  SetText("before");
  Fl_Menu_Button* menu = panel().mnuTexts;
  const int arabic = menu->find_index("Arabic alphabet");
  ASSERT_GE(arabic, 0);
  EXPECT_LT(menu->find_index("Chinese, Japanese, Korean"), 0);
  menu->value(arabic);
  menu->do_callback();
  Pump();
  const std::string text = panel().chosen_sample()->text;
  EXPECT_EQ(wm->inpText->value(), text);
  EXPECT_EQ(wm->shown.text, text);
  EXPECT_TRUE(ShowsPicture(Cli(arabic_font(), text, {})));
  EXPECT_EQ(wm->inpText->undo(), 1);
  EXPECT_STREQ(wm->inpText->value(), "before");
  // A Latin font: its alphabet, and no Arabic.
  ASSERT_EQ(Drop(ttf_font()), 1);
  EXPECT_GE(panel().mnuTexts->find_index("Latin alphabet"), 0);
  EXPECT_GE(panel().mnuTexts->find_index("Hamburgefonstiv"), 0);
  EXPECT_LT(panel().mnuTexts->find_index("Devanagari letters"), 0);
}

TEST(ExportName, NamesFaceStylesAndSizes) {
  struct Case {
    const char* file;
    long face, faces;
    const char* instance;
    bool bold, italic;
    std::vector<int> sizes;
    const char* name;
  } cases[] = {
      {"/usr/share/fonts/DejaVuSans.ttf", 0, 1, "", true, false, {40}, "DejaVuSans-Bold-40.png"},
      {"wqy-microhei.ttc", 1, 2, "", false, true, {24}, "wqy-microhei-face2-Italic-24.png"},
      {"Inter.var.ttf", 0, 1, "Semi Bold", false, false, {8, 12, 48},
       "Inter.var-Semi_Bold-8-48.png"},
      {"plain.otf", 0, 1, "", true, true, {12}, "plain-Bold-Italic-12.png"},
      {"", 0, 0, "", false, false, {16}, "sheet-16.png"},
  };
  for (const Case& c : cases) {
    SheetRecipe r;
    r.font_file = c.file;
    r.face = c.face;
    r.instance = c.instance;
    r.bold = c.bold;
    r.italic = c.italic;
    r.sizes = c.sizes;
    EXPECT_EQ(export_file_name(r, c.faces), c.name) << c.file;
  }
}

}  // namespace
