// FontRenderer measurement on the generated fixtures whose boxes, advances
// and kerning are known exactly, and on real fonts: empty text, failures,
// bold widening, kerning, italic, tuning and surrogate pairs.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <string>
#include <vector>

#include "render/FontRenderer.h"
#include "render_fixtures.h"

namespace {

using namespace render_fixtures;
using testing_helpers::fixture;
using testing_helpers::read_file;

TEST(FontRendererMeasure, EmptyNullAndSpace) {
  auto f = open_font(rects_font());
  TextRect r{7, 7, 7, 7};
  EXPECT_FALSE(f->measureText(nullptr, &r));
  EXPECT_EQ(r, (TextRect{0, 0, 0, 0}));
  EXPECT_EQ(measure(*f, u""), (TextRect{0, 0, 0, 12}));
  f->setSize(40);
  EXPECT_EQ(measure(*f, u""), (TextRect{0, 0, 0, 40}));
  // A space has an empty box: width 0, which ends the window's line loop.
  EXPECT_EQ(measure(*f, u" ").w, 0);
}

TEST(FontRendererMeasure, BoldDoesNotChangeTheMeasurement) {
  for (const std::string& path :
       {std::string(testing_helpers::ttf_font()), std::string(testing_helpers::otf_font())}) {
    auto f = open_font(path);
    f->setSize(40);
    const TextRect plain = measure(*f, u"Hello, Wörld");
    f->setBold(true);
    EXPECT_EQ(measure(*f, u"Hello, Wörld"), plain) << path;
  }
}

TEST(FontRendererMeasure, GlyphThatFailsToLoadFailsTheLine) {
  // B's outline data is damaged: it never loads.
  auto f = open_font(fixture("broken.ttf"));
  f->setSize(32);
  TextRect r{7, 7, 7, 7};
  EXPECT_FALSE(f->measureText(u"B", &r));
  EXPECT_EQ(r, (TextRect{0, 0, 0, 0}));
}

// Why a measurement fails, told apart: a glyph that does not load (named by
// its index) from a box past the range of a TextRect, which a 32-bit pen
// once wrapped into a narrow one; and a pen that kerning pulls left of the
// start, over advances of 0, keeps the line measurable.
struct MeasureFailureCase {
  const char* name;
  const char* fixture;
  int repeat;  // copies of `text` in the line
  const char16_t* text;
  uint32_t size;
  bool shaped;
  MeasureFailure failure;
  uint32_t glyph;
};

void PrintTo(const MeasureFailureCase& c, std::ostream* os) { *os << c.name; }

class MeasureFailureTest : public testing::TestWithParam<MeasureFailureCase> {};

TEST_P(MeasureFailureTest, SaysWhy) {
  const MeasureFailureCase& c = GetParam();
  auto f = open_font(fixture(c.fixture));
  ASSERT_TRUE(f->loaded());
  f->setSize(c.size);
  f->setShaping(c.shaped);
  std::u16string text;
  for (int i = 0; i < c.repeat; ++i) text += c.text;
  TextRect r{7, 7, 7, 7};
  EXPECT_EQ(f->measureText(text.c_str(), &r), c.failure == MeasureFailure::kNone);
  EXPECT_EQ(f->lastFailure(), c.failure);
  if (c.failure == MeasureFailure::kGlyph) {
    EXPECT_EQ(f->failedGlyph(), c.glyph);
  }
  if (c.failure != MeasureFailure::kNone) {
    EXPECT_EQ(r, (TextRect{0, 0, 0, 0}));
  } else {
    EXPECT_GT(r.w, 0);
    EXPECT_GT(r.h, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureFailureTest,
    testing::Values(
        MeasureFailureCase{"Fine", "rects.ttf", 1, u"AB", 32, false, MeasureFailure::kNone, 0},
        // B's outline data is damaged; A before it loads.
        MeasureFailureCase{"Damaged", "broken.ttf", 1, u"AB", 32, false, MeasureFailure::kGlyph,
                           2},
        MeasureFailureCase{"Damaged2", "broken.ttf", 1, u"AB", 32, true,
                           MeasureFailure::kGlyph, 2},
        // 5300 advances of 409600 px pass 2^31; 5000 stay within it.
        MeasureFailureCase{"Past2To31", "huge.ttf", 5300, u"W", 100, false,
                           MeasureFailure::kTooLarge, 0},
        // The shaper reads advances as HarfBuzz's OpenType functions do,
        // as signed 16-bit values: M's 32767 units are 204794 px.
        MeasureFailureCase{"Past2To31Hb", "huge.ttf", 70000, u"M", 100, true,
                           MeasureFailure::kTooLarge, 0},
        MeasureFailureCase{"Within2To31", "huge.ttf", 5000, u"W", 100, false,
                           MeasureFailure::kNone, 0},
        // Twice 2^32 / 409600 and a little: a 32-bit pen comes back round
        // to a narrow box.
        MeasureFailureCase{"Past2To32", "huge.ttf", 10500, u"W", 100, false,
                           MeasureFailure::kTooLarge, 0},
        MeasureFailureCase{"KernedLeft", "zeropen.ttf", 1, u"Tox", 32, false,
                           MeasureFailure::kNone, 0}),
    [](const testing::TestParamInfo<MeasureFailureCase>& info) {
      return std::string(info.param.name);
    });

// Widening by the bold strength, with the plain extent R and height H taken
// from the fixture's known boxes.
struct WideningCase {
  const char16_t* text;
  const char* why;
};

class FontRendererWidening : public testing::TestWithParam<WideningCase> {};

TEST_P(FontRendererWidening, GrowsWithBoldStrength) {
  const std::u16string text = GetParam().text;
  int pen = 0, right = 0, tallest = 0;
  for (char16_t c : text) {
    const Box b = box_of(c);
    right = std::max(right, pen + b.width);
    tallest = std::max(tallest, (b.top + b.below) + b.top);  // rows + top
    pen += b.advance;
  }
  const int size = 32;
  const int height = midpoint_height(tallest, size);
  auto f = open_font(rects_font());
  f->setSize(size);
  f->setBoldStrength(1.0f);  // exactly 1.0: no widening
  EXPECT_EQ(measure(*f, text.c_str()), (TextRect{0, 0, right, std::max(size, height)}));
  f->setBoldStrength(2.8f);
  const int wide_w = static_cast<int>(1.0046667f * static_cast<float>(right));
  const int wide_h = static_cast<int>(1.028f * static_cast<float>(height));
  EXPECT_EQ(measure(*f, text.c_str()), (TextRect{0, 0, wide_w, std::max(size, wide_h)}));
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererWidening,
    testing::Values(
        // Long enough that the width gains a pixel (R = 236 -> 237).
        WideningCase{u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "wide"},
        // Taller than the size: the height gains a pixel (H = 66 -> 67).
        WideningCase{u"W", "tall"},
        // A glyph below the baseline, height under the size floor.
        WideningCase{u"DB", "descender"},
        // The widest box is not the last one (W reaches past E).
        WideningCase{u"WE", "overhang"}));

// Neighbour kerning. Pairs in the fixture: A,C +3  A,B +5  B,C +9  C,D +17
// A,V -2  A,D -16  U+1D400,A -3. Each row lists where each glyph's box
// begins; the last glyph's start plus its width is the measured width. Each
// glyph is kerned with the one after it: these rows once pinned the pair
// formed by the two neighbours of a glyph (no kerning at all in texts of
// three code units or fewer, "ABCD" kerning A with C), which set glyphs
// where no font puts them.
struct KerningCase {
  const char16_t* text;
  const char16_t* boxes;  // the glyph of each box, 'M' for U+1D400
  std::vector<int> starts;
  const char* why;
};

class FontRendererKerning : public testing::TestWithParam<KerningCase> {};

TEST_P(FontRendererKerning, WithTheNext) {
  const KerningCase& c = GetParam();
  const std::u16string boxes = c.boxes;
  ASSERT_EQ(boxes.size(), c.starts.size());
  auto f = open_font(rects_font());
  ASSERT_TRUE(f->hasKerning());
  f->setSize(32);
  f->setBoldStrength(1.0f);
  int right = 0;
  // The inked columns of the row just above the baseline, which crosses
  // every glyph of the fixture: the union of the boxes.
  std::vector<bool> expected(64, false);
  for (size_t g = 0; g < boxes.size(); ++g) {
    const int width = box_of(boxes[g]).width;
    right = std::max(right, c.starts[g] + width);
    for (int x = c.starts[g]; x < c.starts[g] + width; ++x) expected[x + 3] = true;
  }
  EXPECT_EQ(measure(*f, c.text).w, right);

  // The same positions when drawn.
  GuardedImage img(64, 45, 1, {0, 0, 0, 0});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 3, 2, c.text, &r));
  std::vector<bool> inked(64, false);
  for (int x = 0; x < 64; ++x) inked[x] = *img.at(x, 2 + 32 - 1) != 0;
  EXPECT_EQ(inked, expected);
  EXPECT_EQ(r.w, right);
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererKerning,
    testing::Values(
        // Two glyphs: A,V pulls V 2 px toward A.
        KerningCase{u"AV", u"AV", {0, 5}, "two"},
        // The pairs are ordered: V,A is none.
        KerningCase{u"VA", u"VA", {0, 6}, "reversed_pair"},
        // A,B +5 after A, B,C +9 after B.
        KerningCase{u"ABC", u"ABC", {0, 12, 27}, "three"},
        // And C,D +17 after C.
        KerningCase{u"ABCD", u"ABCD", {0, 12, 27, 49}, "four"},
        // B,A is none; then as in "four".
        KerningCase{u"BABCD", u"BABCD", {0, 6, 18, 33, 55}, "five"},
        // A,A is no pair.
        KerningCase{u"AAAA", u"AAAA", {0, 7, 14, 21}, "unkerned_pair"},
        // A,D -16 would put D 9 px before the line's start; it stops there,
        // so the measured box still holds it.
        KerningCase{u"AD", u"AD", {0, 0}, "pulled_back"},
        // A pair of code units is one glyph, kerned with the next (-3).
        KerningCase{u"\xD835\xDC00"
                    u"A",
                    u"MA", {0, 6}, "astral_left"}),
    [](const testing::TestParamInfo<KerningCase>& info) { return std::string(info.param.why); });

// The ink of a real font's kerned text. FreeType's own pair-kerning demo
// draws "AVAVAV" at 60 px in DejaVu Sans 226 px wide (246 px unkerned); the
// width is read where coverage passes 60 %, as an image viewer's threshold
// would read it.
int ink_width(const GuardedImage& img, unsigned char threshold) {
  int first = -1, last = -1;
  for (int y = 0; y < img.h(); ++y) {
    for (int x = 0; x < img.w(); ++x) {
      if (*img.at(x, y) <= threshold) continue;
      if (first < 0 || x < first) first = x;
      last = std::max(last, x);
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST(FontRendererKerningReal, DejaVuPairsAsTheFontSetsThem) {
  auto f = open_font(testing_helpers::ttf_font());
  ASSERT_TRUE(f->hasKerning());
  f->setSize(60);
  GuardedImage img(400, 100, 1, {0, 0, 0, 0});
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"AVAVAV", nullptr));
  EXPECT_NEAR(ink_width(img, 153), 226, 2);

  // "AV" alone is kerned: narrower than A and V set at their advances.
  TextRect av{}, a{};
  f->setBoldStrength(1.0f);
  ASSERT_TRUE(f->measureText(u"AV", &av));
  GuardedImage one(200, 100, 1, {0, 0, 0, 0});
  ASSERT_TRUE(f->renderText(one.image(), 10, 10, u"A", &a));
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, testing_helpers::ttf_font(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 60);
  FT_Vector k{0, 0};
  ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'),
                           FT_KERNING_DEFAULT, &k),
            0);
  ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_NO_BITMAP), 0);
  const int advance_a = static_cast<int>(face->glyph->advance.x >> 6);
  ASSERT_EQ(FT_Load_Char(face, 'V', FT_LOAD_NO_BITMAP), 0);
  const int width_v = static_cast<int>(face->glyph->bitmap.width);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  EXPECT_LT(k.x, 0);
  EXPECT_EQ(av.w, advance_a + (k.x >> 6) + width_v);
}

TEST(FontRendererMeasure, ItalicWidensBoxesButNotAdvances) {
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setBoldStrength(1.0f);
  const int one = measure(*f, u"A").w, two = measure(*f, u"AA").w;
  f->setItalic(true);
  const int one_italic = measure(*f, u"A").w, two_italic = measure(*f, u"AA").w;
  EXPECT_GT(one_italic, one);
  // The second box still starts one (unchanged) advance along.
  EXPECT_EQ(two_italic - one_italic, two - one);

  GuardedImage img(40, 45, 1, {0, 0, 0, 0});
  ASSERT_TRUE(f->renderText(img.image(), 0, 0, u"AA", nullptr));
  // At the top row the slanted glyphs lean right, yet each box begins at
  // its pen position, so the bottom row still starts at 0 and 7.
  EXPECT_EQ(ink_starts(img, 31, 0), (std::vector<int>{0, 7}));
}

// A valid surrogate pair is one character: one lookup of its code point, one
// advance. A lone surrogate stays one code unit, looked up as it is (the
// Letter spacing and width scale, which tools may set (the window leaves them
// at 0 and 1.0), on "BD" at 32 px: B is 4 wide, 8 rows, advance 6; D 6 wide,
// 10 rows reaching 3 below the baseline, advance 8; no pair of them kerns.
// The tallest value is 17 (D: 10 rows + top 7), so the line height is the
// midpoint of 17 and 32, 24, raised to the size, 32, in every row; at the
// default bold strength no width here is large enough to gain a pixel.
// Measuring starts the pen at the spacing (0 when negative); drawing at x
// starts it at x + spacing when that is positive. After each advance the pen
// takes the spacing only when the sum stays positive, and both boxes grow by
// twice its size, the drawn one starting at x + spacing. The width scale
// narrows or widens each glyph and its advance alike.
struct TuningCase {
  int32_t spacing;
  float scale;
  TextRect measured;
  TextRect drawn;        // drawn at (10, 10)
  std::vector<int> ink;  // where runs of ink begin, one row above the baseline
  const char* why;
};

class FontRendererTuning : public testing::TestWithParam<TuningCase> {};

TEST_P(FontRendererTuning, Boxes) {
  const TuningCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setLetterSpacing(c.spacing);
  f->setWidthScale(c.scale);
  EXPECT_EQ(measure(*f, u"BD"), c.measured);

  GuardedImage img(64, 50, 1, {0, 0, 0, 0});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"BD", &r));
  EXPECT_EQ(r, c.drawn);
  EXPECT_EQ(ink_starts(img, 10 + 32 - 1, 0), c.ink);
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererTuning,
    testing::Values(
        // Measured: B at 3, D at 3 + 6 + 3 = 12, right edge 18, + 6.
        // Drawn: B at 13, D at 22, right edge 28; 28 - 10 + 6 from 13.
        TuningCase{3, 1.0f, {0, 0, 24, 32}, {13, 10, 24, 32}, {13, 22}, "wider_spacing"},
        // Measured: B at 0, D at 6 - 2 = 4, right edge 10, + 4.
        // Drawn: B at 8, D at 12 (its ink meets B's), right edge 18;
        // 18 - 10 + 4 from 8.
        TuningCase{-2, 1.0f, {0, 0, 14, 32}, {8, 10, 12, 32}, {8}, "narrower_spacing"},
        // Measured: 6 - 7 is not positive, so D stays at 6: right edge 12,
        // + 14. Drawn: B at 3, D at 9 - 7 = 2 (over B), right edge 8;
        // 8 - 10 + 14 from 3.
        TuningCase{-7, 1.0f, {0, 0, 26, 32}, {3, 10, 12, 32}, {2}, "positive_pen_only"},
        // B 2 wide, advance 3; D 3 wide: D at 3, right edge 6.
        TuningCase{0, 0.5f, {0, 0, 6, 32}, {10, 10, 6, 32}, {10, 13}, "half_width"},
        // B 6 wide, advance 9; D 9 wide: D at 9, right edge 18.
        TuningCase{0, 1.5f, {0, 0, 18, 32}, {10, 10, 18, 32}, {10, 19}, "wider_glyphs"},
        // Both: measured B at 3, D at 3 + 3 + 3 = 9, right edge 12, + 6.
        // Drawn: B at 13, D at 19, right edge 22; 22 - 10 + 6 from 13.
        TuningCase{3, 0.5f, {0, 0, 18, 32}, {13, 10, 18, 32}, {13, 19}, "spacing_and_scale"}),
    [](const testing::TestParamInfo<TuningCase>& info) { return std::string(info.param.why); });

// fixture maps none, so each is a .notdef box: 4 wide, advance 6).
struct SurrogateCase {
  const char16_t* text;
  int width;  // measured, bold strength 1.0
  const char* why;
};

class FontRendererSurrogates : public testing::TestWithParam<SurrogateCase> {};

TEST_P(FontRendererSurrogates, Pairing) {
  const SurrogateCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setBoldStrength(1.0f);
  const TextRect m = measure(*f, c.text);
  EXPECT_EQ(m.w, c.width);
  GuardedImage img(64, 52, 4, {16, 32, 48, 64});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 3, 2, c.text, &r));
  EXPECT_EQ(r.w, c.width);
  EXPECT_EQ(r.h, m.h);
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererSurrogates,
    testing::Values(
        // U+1D400 (7 wide, 11 high) is in the font.
        SurrogateCase{u"\xD835\xDC00", 7, "mapped_pair"},
        // U+1F600 is not: one .notdef box, not two.
        SurrogateCase{u"\xD83D\xDE00", 4, "unmapped_pair"},
        // Advance 9, then A (5 wide) kerned by -3.
        SurrogateCase{u"\xD835\xDC00"
                      u"A",
                      6 + 5, "pair_then_a"},
        SurrogateCase{u"\xD835", 4, "lone_high"},
        SurrogateCase{u"\xDC00", 4, "lone_low"},
        // Low before high is no pair: two boxes.
        SurrogateCase{u"\xDC00\xD835", 6 + 4, "reversed"},
        // A high surrogate before a letter stands alone; A follows it.
        SurrogateCase{u"\xD835"
                      u"A",
                      6 + 5, "high_letter"},
        // Two highs and a low: the first alone, then a pair.
        SurrogateCase{u"\xD835\xD835\xDC00", 6 + 7, "lone_then_pair"}),
    [](const testing::TestParamInfo<SurrogateCase>& info) { return std::string(info.param.why); });

}  // namespace
