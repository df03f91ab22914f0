// The window's glyph view, built for real on the X display of the test run:
// Ctrl+G and the Glyphs toggle show the face's glyph grid a page at a time,
// cell for cell as the sheet module draws it; Alt+Page Down turns pages;
// the Blocks menu jumps to a block; a click on a cell gives its facts and
// the kerning of the pair with the glyph clicked before; a text's missing
// characters are named in the info box's tooltip. The view model's pages
// and facts are checked without a window too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Value_Input.H>

#include "app/WMain.h"
#include "app/glyph_view.h"
#include "app/startup.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/glyph_grid.h"
#include "sheet/sheet.h"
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

std::unique_ptr<FontRenderer> open_font(const std::string& path) {
  const std::vector<unsigned char> bytes = read_file(path);
  return std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

// The page `page` of a face's grid as the sheet module draws it.
RgbImagePtr expected_page(const std::string& path, int size, size_t page, uint32_t background) {
  auto font = open_font(path);
  GridRequest r;
  r.style.sizes = {size};
  r.columns = GlyphView::kColumns;
  r.first_cell = page * GlyphView::kCellsPerPage;
  r.cell_count = GlyphView::kCellsPerPage;
  GridPlan plan = plan_grid(*font, r);
  RgbImagePtr picture(rgbimg_create(plan.width, plan.height, 4, background));
  if (!picture || !draw_grid(*font, r, &plan, picture.get())) return nullptr;
  return picture;
}

bool same_pixels(const RgbImage* a, const RgbImage* b) {
  if (!a || !b || a->w() != b->w() || a->h() != b->h() || a->d() != b->d()) return false;
  return std::memcmp(a->pixels(), b->pixels(), size_t(a->w()) * a->h() * a->d()) == 0;
}

class GlyphWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ok());
    wm = std::make_unique<WMain>();
    Pump();
    ASSERT_EQ(Drop(ttf_font()), 1);
    ASSERT_NE(wm->fontRenderer, nullptr);
  }
  void TearDown() override {
    wm.reset();
    Fl::check();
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
  // A key as the toolkit delivers it to the window.
  int Key(int key, int state) {
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    const int used = Fl::handle(FL_KEYBOARD, wm->window);
    Fl::e_state = 0;
    Pump();
    return used;
  }
  // A left click at sheet pixel (x, y) of the viewer at 1x, as the toolkit
  // delivers a press and a release.
  void Click(int x, int y) {
    // Scrolled so that the pixel is in view, whatever the window's size.
    wm->viewer->zoom_about(1, 0, 0);
    wm->viewer->scroll_to(std::max(0, x - 10), std::max(0, y - 10));
    Pump();
    const int wx = static_cast<int>(wm->viewer->view().widget_x(x)) + wm->viewer->x();
    const int wy = static_cast<int>(wm->viewer->view().widget_y(y)) + wm->viewer->y();
    Fl::e_x = Fl::e_x_root = wx;
    Fl::e_y = Fl::e_y_root = wy;
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, wm->window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, wm->window);
    Pump();
  }
  std::string Info() const { return wm->boxFontInfo->label() ? wm->boxFontInfo->label() : ""; }

  SettingsHome home;
  std::unique_ptr<WMain> wm;
};

TEST_F(GlyphWindow, CtrlGShowsTheGridAndPagesTurn) {
  EXPECT_FALSE(wm->mnuBlocks->visible());
  EXPECT_EQ(Key('g', FL_CTRL), 1);
  EXPECT_EQ(wm->btnGlyphs->value(), 1);
  EXPECT_TRUE(wm->mnuBlocks->visible());
  const uint32_t background = wm->viewer->color() | 0xFF;
  RgbImagePtr first = expected_page(ttf_font(), 40, 0, background);
  EXPECT_TRUE(same_pixels(wm->sheet, first.get()));
  EXPECT_NE(Info().find("glyphs 1 to 256 of "), std::string::npos) << Info();

  EXPECT_EQ(Key(FL_Page_Down, FL_ALT), 1);
  RgbImagePtr second = expected_page(ttf_font(), 40, 1, background);
  EXPECT_TRUE(same_pixels(wm->sheet, second.get()));
  EXPECT_NE(Info().find("glyphs 257 to 512"), std::string::npos) << Info();
  EXPECT_EQ(Key(FL_Page_Up, FL_ALT), 1);
  EXPECT_TRUE(same_pixels(wm->sheet, first.get()));
  EXPECT_EQ(Key(FL_Page_Up, FL_ALT), 1);  // the first page stays the first
  EXPECT_TRUE(same_pixels(wm->sheet, first.get()));

  // The size field and the toggles draw the grid anew.
  wm->inpFontSize->value(12);
  wm->inpFontSize->do_callback();
  Pump();
  RgbImagePtr small = expected_page(ttf_font(), 12, 0, background);
  EXPECT_TRUE(same_pixels(wm->sheet, small.get()));

  // Off again: the text's sheet comes back.
  EXPECT_EQ(Key('g', FL_CTRL), 1);
  EXPECT_EQ(wm->btnGlyphs->value(), 0);
  EXPECT_FALSE(wm->mnuBlocks->visible());
  auto font = open_font(ttf_font());
  RgbImagePtr text(make_sheet(*font, wm->inpText->value(), 12, false, false, background));
  EXPECT_TRUE(same_pixels(wm->sheet, text.get()));
}

TEST_F(GlyphWindow, BlocksMenuJumpsToItsPage) {
  Key('g', FL_CTRL);
  ASSERT_GT(wm->mnuBlocks->size(), 1);
  // The menu lists the order first, then the blocks with their coverage,
  // Basic Latin first.
  EXPECT_STREQ(wm->mnuBlocks->text(0), "Every glyph by its index");
  const char* first = wm->mnuBlocks->text(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first).rfind("Basic Latin  95 ", 0), 0u) << first;
  // The Cyrillic block is far into DejaVu Sans: its page is not the first.
  int cyrillic = -1;
  for (int i = 1; i < wm->mnuBlocks->size() - 1; ++i) {
    const char* t = wm->mnuBlocks->text(i);
    if (t && std::string(t).rfind("Cyrillic  ", 0) == 0) cyrillic = i;
  }
  ASSERT_GE(cyrillic, 0);
  wm->mnuBlocks->value(cyrillic);
  wm->mnuBlocks->do_callback();
  Pump();
  auto font = open_font(ttf_font());
  GridRequest all;
  all.style.sizes = {40};
  const std::vector<GridCell> cells = grid_cells(*font, all);
  const size_t page = grid_cell_of(cells, 0x0400) / GlyphView::kCellsPerPage;
  ASSERT_GT(page, 0u);
  RgbImagePtr expected = expected_page(ttf_font(), 40, page, wm->viewer->color() | 0xFF);
  EXPECT_TRUE(same_pixels(wm->sheet, expected.get()));

  // The order by glyph index: the first page of every glyph by index.
  wm->mnuBlocks->value(0);
  wm->mnuBlocks->do_callback();
  Pump();
  GridRequest by_index;
  by_index.style.sizes = {40};
  by_index.columns = GlyphView::kColumns;
  by_index.order = GridOrder::kByGlyph;
  by_index.cell_count = GlyphView::kCellsPerPage;
  GridPlan plan = plan_grid(*font, by_index);
  RgbImagePtr indexed(rgbimg_create(plan.width, plan.height, 4, wm->viewer->color() | 0xFF));
  ASSERT_TRUE(draw_grid(*font, by_index, &plan, indexed.get()));
  EXPECT_TRUE(same_pixels(wm->sheet, indexed.get()));
  EXPECT_EQ(plan.cells[1].glyph, 1u);
}

TEST_F(GlyphWindow, ClickGivesFactsAndPairKerning) {
  Key('g', FL_CTRL);
  auto font = open_font(ttf_font());
  GridRequest all;
  all.style.sizes = {40};
  all.columns = GlyphView::kColumns;
  all.cell_count = GlyphView::kCellsPerPage;
  GridPlan plan = plan_grid(*font, all);
  size_t a = 0, v = 0;
  for (size_t i = 0; i < plan.cells.size(); ++i) {
    if (plan.cells[i].code == 'A') a = i;
    if (plan.cells[i].code == 'V') v = i;
  }
  auto centre = [&](size_t i, int* x, int* y) {
    *x = int(i % plan.columns) * int(plan.cell_width) + 20;
    *y = int(i / plan.columns) * int(plan.cell_height) + 30;
  };
  int x = 0, y = 0;
  centre(a, &x, &y);
  Click(x, y);
  const std::string facts = wm->boxFontInfo->tooltip() ? wm->boxFontInfo->tooltip() : "";
  EXPECT_NE(facts.find("U+0041 LATIN CAPITAL LETTER A, glyph " +
                       std::to_string(font->glyphOf('A')) + " A"),
            std::string::npos)
      << facts;
  GlyphFacts f;
  ASSERT_TRUE(font->glyphFacts(font->glyphOf('A'), &f));
  EXPECT_NE(facts.find("advance " + std::to_string(f.advance) + ", bearings " +
                       std::to_string(f.left_bearing) + " and " +
                       std::to_string(f.right_bearing)),
            std::string::npos)
      << facts;
  EXPECT_NE(facts.find("of 2048 units"), std::string::npos) << facts;
  EXPECT_GE(wm->viewer->view().zoom(), 8);  // the glyph large in the loupe

  // V after A: DejaVu Sans kerns the pair in its legacy table.
  centre(v, &x, &y);
  Click(x, y);
  const std::string pair = wm->boxFontInfo->tooltip() ? wm->boxFontInfo->tooltip() : "";
  const int32_t kern = font->legacyKerning(font->glyphOf('A'), font->glyphOf('V'));
  EXPECT_NE(kern, 0);
  EXPECT_NE(pair.find("after glyph " + std::to_string(font->glyphOf('A')) + " A: kern " +
                      std::to_string(kern) + " units, shaped -"),
            std::string::npos)
      << pair << " (kern " << kern << ")";
}

TEST_F(GlyphWindow, MissingCharactersAreNamed) {
  wm->inpText->value("a\xE0\xA4\x95\xE0\xA4\x95z\n\xE0\xA8\x95");
  wm->btnRender->do_callback();
  Pump();
  EXPECT_NE(Info().find("3 characters missing"), std::string::npos) << Info();  // KA twice
  ASSERT_NE(wm->boxFontInfo->tooltip(), nullptr);
  EXPECT_STREQ(wm->boxFontInfo->tooltip(),
               "U+0915 DEVANAGARI LETTER KA\nU+0A15 GURMUKHI LETTER KA");
  // Ctrl+M marks them in the text, one after the other, round to the first.
  wm->inpText->position(0, 0);
  const int expected[][2] = {{1, 4}, {4, 7}, {9, 12}, {1, 4}};
  for (const auto& e : expected) {
    EXPECT_EQ(Key('m', FL_CTRL), 1);
    EXPECT_EQ(std::min(wm->inpText->position(), wm->inpText->mark()), e[0]);
    EXPECT_EQ(std::max(wm->inpText->position(), wm->inpText->mark()), e[1]);
  }
  wm->inpText->value("abc");
  wm->btnRender->do_callback();
  Pump();
  EXPECT_EQ(wm->boxFontInfo->tooltip(), nullptr);
  wm->inpText->position(1, 1);
  EXPECT_EQ(Key('m', FL_CTRL), 1);  // nothing is missing: the text is left as it is
  EXPECT_EQ(wm->inpText->position(), 1);
  EXPECT_EQ(wm->inpText->mark(), 1);
}

TEST(GlyphViewModel, PagesOfALargeFaceAndNamesByRule) {
  auto font = open_font(ttc_font());  // WenQuanYi Micro Hei: tens of thousands of glyphs
  GlyphView view;
  SheetRequest style;
  style.sizes = {12};
  std::string problem;
  RgbImagePtr page = view.render(*font, style, 0x202020FF, &problem);
  ASSERT_TRUE(page) << problem;
  EXPECT_GT(view.pages(), 100u);
  ASSERT_TRUE(view.go_to_code(*font, 0x4E00));
  page = view.render(*font, style, 0x202020FF, &problem);
  ASSERT_TRUE(page) << problem;
  // Past the last page is the last page.
  EXPECT_TRUE(view.step_page(1000000));
  EXPECT_EQ(view.page(), view.pages() - 1);
  EXPECT_FALSE(view.step_page(1));

  // The page follows the Rendering choice: subpixel rendering draws colour
  // fringes that the default grey rendering never has.
  auto dejavu = open_font(ttf_font());
  GlyphView grey_view, lcd_view;
  SheetRequest lcd = style;
  lcd.mode.antialias = Antialias::kLcd;
  RgbImagePtr grey_page = grey_view.render(*dejavu, style, 0x202020FF, &problem);
  RgbImagePtr lcd_page = lcd_view.render(*dejavu, lcd, 0x202020FF, &problem);
  ASSERT_TRUE(grey_page && lcd_page) << problem;
  auto fringes = [](const RgbImage* img) {
    size_t n = 0;
    const unsigned char* p = img->pixels();
    for (size_t i = 0; i < size_t(img->w()) * img->h(); ++i, p += 4) {
      if (p[0] != p[1] || p[1] != p[2]) ++n;
    }
    return n;
  };
  const size_t grey_fringes = fringes(grey_page.get());
  EXPECT_GT(fringes(lcd_page.get()), grey_fringes + 1000);

  // Ideographs and Hangul syllables are named by rule, not by the file.
  EXPECT_EQ(GlyphView::missing_words(*open_font(fixture("rects.ttf")),
                                     "\xE4\xB8\x80\xEA\xB0\x80\xEA\xB0\x80"),
            "U+4E00 CJK UNIFIED IDEOGRAPH-4E00\nU+AC00 HANGUL SYLLABLE GA");
}

}  // namespace
