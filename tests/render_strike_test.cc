// Fonts drawn from bitmap strikes: 1-bit strikes scaled to the size asked
// for, and colour strikes that keep their colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "render/FontRenderer.h"
#include "render_fixtures.h"

namespace {

using namespace render_fixtures;
using testing_helpers::fixture;
using testing_helpers::read_file;

// Fonts without outlines draw from the strike nearest the size, its 1-bit
// bitmap as full coverage, scaled: each pixel of the 13 x 17 A (a frame
// with a diagonal, top 14, advance 15) becomes a k x k block at k times the
// strike's size, nearest neighbour; at half the size each pixel is the mean
// of a 2 x 2 block. White ink on a dark image: full coverage gives 255.
struct StrikeCase {
  const char* name;
  const char* fixture;
  uint32_t strike;  // the strike's size in pixels
  uint32_t size;    // the size asked for
};

void PrintTo(const StrikeCase& c, std::ostream* os) { *os << c.name; }

class FontRendererStrike : public testing::TestWithParam<StrikeCase> {};

bool mono_a_bit(int r, int c) {
  const int width = 13, rows = 17;
  return r == 0 || r == rows - 1 || c == 0 || c == width - 1 || c == (r * width) / rows;
}

TEST_P(FontRendererStrike, DrawsScaled) {
  const StrikeCase& c = GetParam();
  auto f = open_font(fixture(c.fixture));
  ASSERT_TRUE(f->loaded());
  f->setSize(c.size);
  f->setColor(0xFFFFFFFFu);
  const double k = double(c.size) / c.strike;
  const int w = static_cast<int>(std::lround(13 * k)), rows = static_cast<int>(std::lround(17 * k));
  // The advance goes on in whole pixels, its fraction dropped.
  const int top = static_cast<int>(std::lround(14 * k)), advance = static_cast<int>(15 * k);
  TextRect m{};
  ASSERT_TRUE(f->measureText(u"AA", &m));
  EXPECT_EQ(m.w, static_cast<int32_t>(std::floor((advance + w) * (1 + 0.0016666667 * 2.8))));
  GuardedImage img(advance + w + 7, static_cast<int>(c.size) + rows + 9, 4, {16, 32, 48, 64});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 3, 5, u"AA", &r));
  EXPECT_EQ(r.w, advance + w);
  const int y0 = 5 + static_cast<int>(c.size) - top;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < w; ++x) {
      // The source pixels this one covers.
      const int r0 = static_cast<int>(y / k), r1 = std::max(r0 + 1, static_cast<int>((y + 1) / k));
      const int c0 = static_cast<int>(x / k), c1 = std::max(c0 + 1, static_cast<int>((x + 1) / k));
      int set = 0, all = 0;
      for (int sr = r0; sr < r1 && sr < 17; ++sr) {
        for (int sc = c0; sc < c1 && sc < 13; ++sc) {
          set += mono_a_bit(sr, sc);
          ++all;
        }
      }
      const unsigned char* px = img.at(3 + x, y0 + y);
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      if (set == 0) {
        EXPECT_EQ(px[0], 16);
      } else if (set == all) {
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[2], 255);
      } else {
        EXPECT_GT(px[0], 16);
        EXPECT_LT(px[0], 255);
      }
    }
  }
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontRendererStrike,
    testing::Values(StrikeCase{"BdfNative", "mono.bdf", 17, 17},
                    StrikeCase{"BdfTwice", "mono.bdf", 17, 34},
                    StrikeCase{"SbitNative", "bitmaponly.ttf", 32, 32},
                    StrikeCase{"SbitThrice", "bitmaponly.ttf", 32, 96},
                    StrikeCase{"SbitHalf", "bitmaponly.ttf", 32, 16}),
    [](const testing::TestParamInfo<StrikeCase>& info) { return std::string(info.param.name); });

// A colour font's glyphs keep their colours whatever the ink: the grinning
// face is yellow (red and green well above blue), drawn plain and shaped,
// and its box is the strike's bitmap scaled to the size.
TEST(FontRendererRender, ColourGlyphsKeepTheirColours) {
  auto f = open_font(testing_helpers::emoji_font());
  ASSERT_TRUE(f->loaded());
  for (bool shaped : {false, true}) {
    SCOPED_TRACE(shaped ? "shaped" : "plain");
    f->setShaping(shaped);
    f->setSize(40);
    f->setColor(0xFFFFFFFFu);
    TextRect m{};
    ASSERT_TRUE(f->measureText(u"\U0001F600", &m));
    EXPECT_GT(m.w, 30);
    EXPECT_LT(m.w, 60);
    GuardedImage img(m.w + 20, m.h + 20, 4, {16, 32, 48, 64});
    TextRect r{};
    ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"\U0001F600", &r));
    int yellow = 0, touched = 0;
    for (int y = 0; y < img.h(); ++y) {
      for (int x = 0; x < img.w(); ++x) {
        const unsigned char* px = img.at(x, y);
        if (px[0] != 16 || px[1] != 32 || px[2] != 48) ++touched;
        if (px[0] > 180 && px[1] > 120 && px[2] < 100) ++yellow;
      }
    }
    EXPECT_GT(yellow, m.w * m.h / 4);
    EXPECT_GT(touched, yellow);
    EXPECT_TRUE(img.guards_intact());
  }
}

}  // namespace
