// The glyph cache (render/glyph_cache.h) as the renderer uses it: glyphs kept
// between lines draw as fresh ones, past the budget and near the kept limit,
// and glyph programs leave no state behind.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>
#include <vector>

#include "render/FontRenderer.h"
#include "render/twilight.h"
#include "render_fixtures.h"

namespace {

using namespace render_fixtures;
using testing_helpers::fixture;
using testing_helpers::read_file;

// ---------------------------------------------------------------------------
// Glyphs kept between lines: a renderer that has drawn other sizes and
// styles before gives the same boxes and bytes as one that starts afresh.

struct StyleStep {
  const char* font;  // "ttf" or "ttc"
  const char16_t* text;
  uint32_t size;
  bool bold, italic;
  float width_scale;
  bool shaped = false;
};

// Each step is drawn by the long-lived renderer after all the steps before
// it, so a size, a style or a transform that a glyph's key forgot would
// hand it a glyph of an earlier step. The 1100 px steps have bitmaps too
// large to keep, drawn twice in a row.
const StyleStep kStyleSteps[] = {
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, true, false, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, true, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 21, false, false, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.5f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, true, true, 1.0f},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.0f},
    {"ttf", u"WW", 1100, false, false, 1.0f},
    {"ttf", u"aWa", 1100, true, false, 1.0f},
    {"ttf", u"Wavy", 5, false, false, 1.0f},  // below 8: the face's size changes alone
    {"ttf", u"Wavy", 20, false, false, 1.0f},
    {"ttc", u"\u6c38\u548c\u6c38 Ag", 40, false, false, 1.0f},
    {"ttc", u"\u6c38\u548c\u6c38 Ag", 40, true, false, 1.0f},
    {"ttc", u"\u6c38\u548c\u6c38 Ag", 12, false, false, 1.0f},
    // Shaped lines read the same glyphs: ligatures and kerning by the shaper.
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.0f, true},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, true, true, 1.0f, true},
    {"ttf", u"Wavy AVAT fi glyphs, Wavy", 20, false, false, 1.0f},
};

struct Drawn {
  bool measured = false, rendered = false;
  TextRect box{}, drawn{};
  std::vector<unsigned char> pixels;
};

Drawn draw_step(FontRenderer& f, const StyleStep& s) {
  // A size below 8 keeps the size before it for the baseline; 20 first
  // gives both renderers the same one.
  f.setSize(20);
  f.setSize(s.size);
  f.setBold(s.bold);
  f.setItalic(s.italic);
  f.setWidthScale(s.width_scale);
  f.setShaping(s.shaped);
  f.setColor(0xF0E0D0C0u);
  Drawn d;
  d.measured = f.measureText(s.text, &d.box);
  const int w = d.box.w + 20, h = d.box.h + 20;
  if (!d.measured || w <= 20 || h <= 20) return d;
  GuardedImage img(w, h, 4, {16, 32, 48, 127});
  d.rendered = f.renderText(img.image(), 10, 10, s.text, &d.drawn);
  EXPECT_TRUE(img.guards_intact());
  d.pixels = img.bytes();
  return d;
}

// More sizes than the kept glyphs' budget holds: the cache starts over on
// the way, and the lines drawn after that are still the fresh ones.
TEST(FontRendererGlyphs, PastTheBudgetStillDrawsAsFresh) {
  auto kept = open_font(testing_helpers::ttf_font());
  const StyleStep first{"ttf", u"WAVE mgQ@", 300, false, false, 1.0f};
  const Drawn expected = draw_step(*open_font(testing_helpers::ttf_font()), first);
  // Nine glyphs of about 200 x 300 pixels at each of 130 sizes: about
  // 60 MiB of bitmaps, past the 32 MiB budget.
  for (uint32_t size = 300; size < 430; ++size) {
    StyleStep step = first;
    step.size = size;
    draw_step(*kept, step);
  }
  const Drawn got = draw_step(*kept, first);
  EXPECT_EQ(got.box, expected.box);
  EXPECT_EQ(got.drawn, expected.drawn);
  EXPECT_TRUE(got.pixels == expected.pixels) << "pixels differ";
}

TEST(FontRendererGlyphs, KeptGlyphsDrawAsFreshOnes) {
  auto ttf = open_font(testing_helpers::ttf_font());
  auto ttc = open_font(testing_helpers::ttc_font());
  for (int pass = 0; pass < 2; ++pass) {  // the second pass finds every glyph kept
    for (size_t i = 0; i < sizeof kStyleSteps / sizeof kStyleSteps[0]; ++i) {
      const StyleStep& s = kStyleSteps[i];
      SCOPED_TRACE("pass " + std::to_string(pass) + ", step " + std::to_string(i));
      const bool is_ttf = std::string(s.font) == "ttf";
      auto fresh = open_font(is_ttf ? testing_helpers::ttf_font() : testing_helpers::ttc_font());
      const Drawn expected = draw_step(*fresh, s);
      const Drawn got = draw_step(is_ttf ? *ttf : *ttc, s);
      ASSERT_TRUE(expected.measured);
      EXPECT_EQ(got.measured, expected.measured);
      EXPECT_EQ(got.box, expected.box);
      EXPECT_EQ(got.rendered, expected.rendered);
      EXPECT_EQ(got.drawn, expected.drawn);
      EXPECT_TRUE(got.pixels == expected.pixels) << "pixels differ";
    }
  }
}

// Glyph W of the fixture in bold at sizes where its coverage is kept, where
// it is under the kept limit plain but over it emboldened (measuring then
// leaves it unrendered), and where it is over the limit even plain: drawn
// after a measurement or straight away, it is FreeType's emboldened
// coverage, byte for byte in sum and in extent, and bold leaves the
// measurement as it is.
TEST(FontRendererGlyphs, BoldNearTheKeptLimitDrawsWhole) {
  const std::vector<unsigned char> bytes = read_file(rects_font());
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  // W is 40 x 60 pixels at 32 px: 662 px makes 825 x 1241 plain, under a
  // megabyte, and about 843 x 1259 bold, over it.
  for (uint32_t size : {600u, 662u, 700u}) {
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, size), 0);
    ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 'W'), FT_LOAD_NO_BITMAP), 0);
    const uint32_t plain_bytes = face->glyph->bitmap.rows * face->glyph->bitmap.width;
    ASSERT_EQ(FT_Outline_Embolden(&face->glyph->outline,
                                  static_cast<FT_Pos>(static_cast<float>(face->size->metrics.x_ppem) *
                                                      (2.8f * 0.64f))),
              0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    uint64_t want_sum = 0, want_inked = 0;
    for (unsigned r = 0; r < bm.rows; ++r) {
      for (unsigned c = 0; c < bm.width; ++c) {
        const unsigned char v = bm.buffer[r * bm.pitch + c];
        want_sum += v;
        want_inked += v != 0;
      }
    }
    if (size == 662) {
      ASSERT_LE(plain_bytes, 1u << 20);
      ASSERT_GT(uint64_t{bm.rows} * bm.width, uint64_t{1} << 20);
    }
    for (bool measure_first : {true, false}) {
      SCOPED_TRACE("size " + std::to_string(size) + (measure_first ? ", measured first" : ""));
      auto f = open_font(rects_font());
      f->setSize(size);
      TextRect plain{};
      ASSERT_TRUE(f->measureText(u"W", &plain));
      f->setBold(true);
      f->setColor(0x000000FFu);
      if (measure_first) {
        TextRect bold{};
        ASSERT_TRUE(f->measureText(u"W", &bold));
        EXPECT_EQ(bold, plain);
      }
      // W reaches 40 / 32 em above the baseline, which lies one em below
      // the line's top: at 200 px down, and 1500 rows high, the image holds
      // all of it at 700 px, emboldening (up and right) included.
      GuardedImage img(1000, 1500, 1, {0, 0, 0, 0});
      TextRect drawn{};
      ASSERT_TRUE(f->renderText(img.image(), 40, 200, u"W", &drawn));
      EXPECT_EQ(drawn.x, 40);
      EXPECT_EQ(drawn.y, 200);
      uint64_t sum = 0, inked = 0;
      for (unsigned char v : img.bytes()) {
        sum += v;
        inked += v != 0;
      }
      EXPECT_EQ(sum, want_sum);
      EXPECT_EQ(inked, want_inked);
      EXPECT_TRUE(img.guards_intact());
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// Drawing reads the glyphs and kerning that measuring the same text just
// looked up; a line measured before another text, or before another size,
// must not lend it its own.
struct AfterMeasureCase {
  const char16_t* measured;
  uint32_t measured_size;
  const char16_t* drawn;
  const char* why;
};

class DrawAfterMeasure : public testing::TestWithParam<AfterMeasureCase> {};

TEST_P(DrawAfterMeasure, AsFresh) {
  const AfterMeasureCase& c = GetParam();
  auto draw = [](FontRenderer& f, const char16_t* text) {
    f.setSize(32);
    GuardedImage img(120, 50, 4, {16, 32, 48, 127});
    TextRect box{};
    EXPECT_TRUE(f.renderText(img.image(), 4, 4, text, &box));
    EXPECT_TRUE(img.guards_intact());
    std::vector<unsigned char> bytes = img.bytes();
    bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&box),
                 reinterpret_cast<const unsigned char*>(&box + 1));
    return bytes;
  };
  auto fresh = open_font(rects_font());
  const std::vector<unsigned char> expected = draw(*fresh, c.drawn);
  auto f = open_font(rects_font());
  f->setSize(c.measured_size);
  TextRect m{};
  ASSERT_TRUE(f->measureText(c.measured, &m));
  if (c.measured_size == 32) {
    // Measured and drawn at one size without setting it between.
    GuardedImage img(120, 50, 4, {16, 32, 48, 127});
    TextRect box{};
    ASSERT_TRUE(f->renderText(img.image(), 4, 4, c.drawn, &box));
    std::vector<unsigned char> bytes = img.bytes();
    bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&box),
                 reinterpret_cast<const unsigned char*>(&box + 1));
    EXPECT_TRUE(bytes == expected) << "pixels or box differ";
  } else {
    EXPECT_TRUE(draw(*f, c.drawn) == expected) << "pixels or box differ";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kept, DrawAfterMeasure,
    testing::Values(
        // The same text: drawn from what measuring looked up (A,B +5, B,C +9).
        AfterMeasureCase{u"ABCD", 32, u"ABCD", "same_text"},
        // As many characters, other glyphs and other pairs.
        AfterMeasureCase{u"ABCD", 32, u"DCBA", "other_text_same_length"},
        AfterMeasureCase{u"AB", 32, u"ABCD", "longer_text"},
        AfterMeasureCase{u"ABCD", 32, u"AB", "shorter_text"},
        // Measured at 64 px: kerning in pixels is twice as large there.
        AfterMeasureCase{u"ABCD", 64, u"ABCD", "other_size"}),
    [](const testing::TestParamInfo<AfterMeasureCase>& info) {
      return std::string(info.param.why);
    });

// One text drawn at 32 px into a small image, optionally after setting the
// size again: the pixels.
std::vector<unsigned char> hinted_pixels(FontRenderer& f, const char16_t* text, bool set_size) {
  if (set_size) f.setSize(32);
  GuardedImage img(40, 50, 4, {16, 32, 48, 127});
  EXPECT_TRUE(f.renderText(img.image(), 4, 4, text, nullptr));
  EXPECT_TRUE(img.guards_intact());
  return img.bytes();
}

// The leftovers fixture's A writes storage and a control value that B adds
// to its top. Its programs reach no zone, so setting the same size again
// asks FreeType for nothing; that is only right while FreeType undoes a
// glyph program's writes when it ends.
TEST(FontRendererGlyphs, GlyphProgramWritesEndWithIt) {
  const std::string path = fixture("leftovers.ttf");
  const std::vector<unsigned char> fresh = hinted_pixels(*open_font(path), u"B", true);
  auto kept = open_font(path);
  hinted_pixels(*kept, u"A", true);
  EXPECT_TRUE(hinted_pixels(*kept, u"B", true) == fresh) << "B drawn with A's writes";
  EXPECT_TRUE(hinted_pixels(*kept, u"B", false) == fresh) << "B drawn with A's writes";
}

// The twilight fixture's B stands 8 px higher when A has been hinted since
// the face's size was last set (A moves a twilight point, which outlives a
// glyph program; setting the size resets it). Every line sets its size
// again, mostly the size the face already has, and that request is put off
// until the line loads a glyph: B must still be hinted as on a fresh face.
TEST(FontRendererGlyphs, SettingTheSameSizeResetsTheHinting) {
  const std::string path = fixture("twilight.ttf");
  const std::vector<unsigned char> fresh = hinted_pixels(*open_font(path), u"B", true);
  auto kept = open_font(path);
  hinted_pixels(*kept, u"A", true);
  EXPECT_TRUE(hinted_pixels(*kept, u"B", true) == fresh) << "B drawn as hinted after A";

  // Without a size set in between, B follows A's twilight point here; a
  // hinting library that resets the zone for every glyph cannot tell the
  // two apart, and the check above proves nothing there.
  auto unset = open_font(path);
  hinted_pixels(*unset, u"A", true);
  if (hinted_pixels(*unset, u"B", false) == fresh) {
    GTEST_SKIP() << "this FreeType resets the twilight zone for every glyph";
  }
}

// Which faces can skip asking for the size they already have: only hinted
// TrueType whose programs never reach the twilight zone.
struct StatelessCase {
  const char* why;
  std::string path;
  bool stateless;
};

class GlyphPrograms : public testing::TestWithParam<StatelessCase> {};

TEST_P(GlyphPrograms, LeaveNoState) {
  const StatelessCase& c = GetParam();
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, c.path.c_str(), 0, &face), 0) << c.path;
  EXPECT_EQ(glyph_programs_leave_no_state(face), c.stateless) << "read through FreeType";
  FT_Done_Face(face);
  // From memory, as the program opens every face, the tables are read in
  // place through the font's own directory: the same verdict.
  const std::vector<unsigned char> bytes = read_file(c.path);
  ASSERT_FALSE(bytes.empty()) << c.path;
  ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  EXPECT_EQ(glyph_programs_leave_no_state(face), c.stateless) << "read in place";
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, GlyphPrograms,
    testing::Values(
        // Hinted by hand; its glyph programs write the storage area, which
        // FreeType undoes after each glyph, and no program sets a zone.
        StatelessCase{"dejavu", testing_helpers::ttf_font(), true},
        // Bytecode declared, every program empty.
        StatelessCase{"rects", fixture("rects.ttf"), true},
        // B's program reads a twilight point that A's moves.
        StatelessCase{"twilight_glyphs", fixture("twilight.ttf"), false},
        // Storage and control-value writes in glyph programs, no zone.
        StatelessCase{"leftovers", fixture("leftovers.ttf"), true},
        // Functions of its font program set zone pointers; a glyph may call them.
        StatelessCase{"functions_set_zones", testing_helpers::ttc_font(), false},
        StatelessCase{"cff_outlines", testing_helpers::otf_font(), false},
        StatelessCase{"bitmap_strike", fixture("bitmaponly.ttf"), false},
        StatelessCase{"bdf", fixture("mono.bdf"), false}),
    [](const testing::TestParamInfo<StatelessCase>& info) { return std::string(info.param.why); });

}  // namespace
