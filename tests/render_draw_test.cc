// FontRenderer drawing: the preconditions it checks, clipping at the image's
// edges, the drawn box against the measured one, and glyphs that fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "render_fixtures.h"

namespace {

using namespace render_fixtures;
using testing_helpers::fixture;
using testing_helpers::read_file;

// Preconditions, tested in order; each failure draws nothing and leaves the
// rect as it was.
struct PreconditionCase {
  int w, h, d;
  int x, y;
  bool ok;
  const char* why;
};

class FontRendererPrecondition : public testing::TestWithParam<PreconditionCase> {};

TEST_P(FontRendererPrecondition, Admits) {
  const PreconditionCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  GuardedImage img(c.w, c.h, c.d, {16, 32, 48, 64});
  const std::vector<unsigned char> before = img.bytes();
  TextRect r{7, 7, 7, 7};
  EXPECT_EQ(f->renderText(img.image(), c.x, c.y, u"A", &r), c.ok);
  if (c.ok) {
    // The box comes back even when nothing of it lies inside the image.
    EXPECT_EQ(r, (TextRect{c.x, c.y, 5, 32}));
    // No accepted row draws a visible pixel: the glyph lies past the image's
    // edge, or the depth takes no ink.
    EXPECT_EQ(img.bytes(), before);
  } else {
    EXPECT_EQ(r, (TextRect{7, 7, 7, 7}));
    EXPECT_EQ(img.bytes(), before);
  }
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontRendererPrecondition,
    testing::Values(PreconditionCase{13, 17, 2, 0, 0, false, "depth_2"},
                    PreconditionCase{0, 17, 4, 0, 0, false, "zero_width"},
                    PreconditionCase{13, 0, 4, 0, 0, false, "zero_height"},
                    PreconditionCase{13, 17, 4, 14, 0, false, "x_past_width"},
                    PreconditionCase{13, 17, 4, 0, 18, false, "y_past_height"},
                    // Compared unsigned: a negative x is far past the width.
                    PreconditionCase{13, 17, 4, -1, 0, false, "negative_x"},
                    PreconditionCase{13, 17, 4, 13, 0, true, "x_at_width"},
                    PreconditionCase{13, 17, 4, 0, 17, true, "y_at_height"},
                    // Depths other than 1, 3 and 4 draw nothing but succeed;
                    // 41 rows high, so that A (rows 22 to 31) lies inside.
                    PreconditionCase{13, 41, 5, 0, 0, true, "depth_5"}),
    [](const testing::TestParamInfo<PreconditionCase>& info) {
      return std::string(info.param.why);
    });

TEST(FontRendererRender, RefusesNullTextImageAndPixels) {
  auto f = open_font(rects_font());
  GuardedImage img(13, 17, 4, {16, 32, 48, 64});
  TextRect r{7, 7, 7, 7};
  EXPECT_FALSE(f->renderText(img.image(), 0, 0, nullptr, &r));
  EXPECT_FALSE(f->renderText(nullptr, 0, 0, u"A", &r));
  RgbImage* none = nullptr;
  EXPECT_FALSE(f->renderText(&none, 0, 0, u"A", &r));
  RgbImage no_pixels(nullptr, 13, 17, 4);
  RgbImage* p = &no_pixels;
  EXPECT_FALSE(f->renderText(&p, 0, 0, u"A", &r));
  EXPECT_EQ(r, (TextRect{7, 7, 7, 7}));
}

// A glyph partly outside the image is drawn only where it overlaps: the
// small image must equal the same spot of a large one drawn with the same
// text, and no byte around the small one may change.
struct ClipCase {
  const char16_t* text;
  int x, y;
  const char* why;
};

class FontRendererClip : public testing::TestWithParam<ClipCase> {};

TEST_P(FontRendererClip, DrawsOverlap) {
  const ClipCase& c = GetParam();
  constexpr int kW = 13, kH = 41, kMargin = 80;
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setColor(0xE0A06090u);
  GuardedImage small(kW, kH, 4, {16, 32, 48, 64});
  GuardedImage large(kW + 2 * kMargin, kH + 2 * kMargin, 4, {16, 32, 48, 64});
  TextRect rs{}, rl{};
  ASSERT_TRUE(f->renderText(small.image(), c.x, c.y, c.text, &rs));
  ASSERT_TRUE(f->renderText(large.image(), c.x + kMargin, c.y + kMargin, c.text, &rl));
  EXPECT_EQ(rs.w, rl.w);
  EXPECT_EQ(rs.h, rl.h);
  bool any_ink = false;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      ASSERT_EQ(0, std::memcmp(small.at(x, y), large.at(x + kMargin, y + kMargin), 4))
          << "pixel " << x << ", " << y;
      any_ink = any_ink || small.at(x, y)[0] != 16;
    }
  }
  EXPECT_TRUE(any_ink);
  EXPECT_TRUE(small.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, FontRendererClip,
    testing::Values(
        // W (40 x 60, 40 above the baseline, 8 more than the size) sticks
        // out above, right of and below a 13 x 41 image.
        ClipCase{u"W", 0, 0, "three_edges"},
        ClipCase{u"W", 9, 0, "right_edge"},
        // A,D kerns by -16, which stops D at the line's start; kerning
        // used to be able to push a glyph left of it, and that is no more.
        ClipCase{u"ABDB", 0, 0, "left"},
        ClipCase{u"AD", 0, 0, "kerned_to_start"},
        // Lower down, the same text reaches under the bottom edge.
        ClipCase{u"ABDB", 0, 10, "bottom"}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.why); });

// Without its bold-strength factor, the drawn box is the measured one.
TEST(FontRendererRender, DrawnBoxIsTheMeasuredBox) {
  const std::string fonts[] = {testing_helpers::ttf_font(), testing_helpers::otf_font(),
                               testing_helpers::ttc_font()};
  for (const std::string& path : fonts) {
    for (bool italic : {false, true}) {
      SCOPED_TRACE(path + (italic ? " italic" : ""));
      auto f = open_font(path);
      f->setSize(40);
      f->setItalic(italic);
      const char16_t* text = u"Glyphwick 0.1.7 \x4E2D\x6587";
      f->setBoldStrength(1.0f);
      const TextRect plain = measure(*f, text);
      GuardedImage img(plain.w + 20, plain.h + 20, 4, {16, 16, 16, 127});
      TextRect drawn{};
      ASSERT_TRUE(f->renderText(img.image(), 10, 10, text, &drawn));
      EXPECT_EQ(drawn, (TextRect{10, 10, plain.w, plain.h}));
      // With the default strength only the measurement is widened.
      f->setBoldStrength(2.8f);
      ASSERT_TRUE(f->renderText(img.image(), 10, 10, text, &drawn));
      EXPECT_EQ(drawn, (TextRect{10, 10, plain.w, plain.h}));
      EXPECT_GE(measure(*f, text).w, plain.w);
    }
  }
}

TEST(FontRendererRender, BoldBoxesAreLarger) {
  auto f = open_font(testing_helpers::ttf_font());
  f->setSize(40);
  GuardedImage img(400, 80, 4, {16, 16, 16, 127});
  TextRect plain{}, bold{};
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"Hello, Wörld", &plain));
  f->setBold(true);
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"Hello, Wörld", &bold));
  EXPECT_GT(bold.w, plain.w);
  EXPECT_GE(bold.h, plain.h);
}

// A glyph that does not load draws nothing and does not move the pen.
TEST(FontRendererRender, GlyphThatFailsToLoadIsSkipped) {
  auto f = open_font(fixture("broken.ttf"));
  f->setSize(32);
  GuardedImage img(13, 41, 4, {16, 32, 48, 64});
  const std::vector<unsigned char> before = img.bytes();
  TextRect r{};
  EXPECT_TRUE(f->renderText(img.image(), 0, 2, u"BB", &r));
  EXPECT_EQ(r, (TextRect{0, 2, 0, 32}));
  EXPECT_EQ(img.bytes(), before);
}

}  // namespace
