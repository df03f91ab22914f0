// A render request's mode and colours through the sheet module: black on
// white gives an opaque picture with dark text, subpixel modes leave colour
// fringes in the text and grey ones none, a chosen colour draws in that
// colour, and one request's look does not stay on the renderer for the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "render/render_mode.h"
#include "sheet/guides.h"
#include "sheet/request.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace {

using namespace testing_helpers;

std::unique_ptr<FontRenderer> open_font(const char* path) {
  const std::vector<unsigned char> bytes = read_file(path);
  return std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

// The text has two lines, so every size yields two line reports. Mode and colours stay at the
// request's defaults, and a test sets just the ones it is about.
SheetRequest proof(std::vector<int> sizes) {
  SheetRequest r;
  r.text = "Hamburgefonstiv\nwave 0123";
  r.sizes = std::move(sizes);
  return r;
}

// The picture's pixels that show the text alone: inside some line's text
// area, on no guide (frames, baseline row, drawn-box frame).
std::vector<const unsigned char*> text_pixels(const SheetPlan& plan, const RgbImage* picture) {
  std::vector<const unsigned char*> out;
  for (const SheetLineReport& r : plan.reports) {
    const LineGuides g = line_guides(r.measured, r.size);
    const GuideBox drawn = rendered_frame(r.rendered);
    // A frame's far edges are drawn at x + w and y + h, not one before them: a box with x = 2 and
    // w = 3 has its vertical sides in columns 2 and 5. The loops below include their last row and
    // column for the same reason.
    auto on_frame = [](const GuideBox& b, int x, int y) {
      return ((x == b.x || x == b.x + b.w) && y >= b.y && y <= b.y + b.h) ||
             ((y == b.y || y == b.y + b.h) && x >= b.x && x <= b.x + b.w);
    };
    for (int y = g.text_area.y; y <= g.text_area.y + g.text_area.h; ++y) {
      for (int x = g.text_area.x; x <= g.text_area.x + g.text_area.w; ++x) {
        // The whole baseline row is dropped, glyph ink on it included, since a guide pixel there
        // would count as text and could bring its own colour into the checks for grey or fringed
        // pixels.
        if (on_frame(g.text_area, x, y) || on_frame(g.outer, x, y) || on_frame(drawn, x, y) ||
            y == g.baseline_y) {
          continue;
        }
        // Guide boxes are relative to their line, so the report's left and top move them into the
        // picture: with top 20, row 3 of the line is picture row 23. The sums are signed so that a
        // position off the top or left shows as negative and is skipped before it becomes an
        // unsigned offset.
        const int px = int(r.left) + x, py = int(r.top) + y;
        if (px < 0 || py < 0 || px >= picture->w() || py >= picture->h()) continue;
        // The pointers lead into the picture's own buffer, four bytes to a pixel, so the caller
        // must keep the picture alive while it uses them.
        out.push_back(picture->pixels() + (size_t(py) * picture->w() + px) * 4);
      }
    }
  }
  return out;
}

// Grey means three equal channels. This tells subpixel fringes from plain shading only where the
// text and its background are themselves grey, so the test with red text does not use it.
bool fringed(const unsigned char* p) {
  return p[0] != p[1] || p[1] != p[2];
}

TEST(SheetModes, BlackOnWhiteIsOpaqueWithDarkText) {
  std::unique_ptr<FontRenderer> font = open_font(ttf_font());
  SheetRequest r = proof({12, 40});
  r.foreground = 0x000000FF;
  r.background = 0xFFFFFFFF;
  SheetPlan plan;
  RgbImagePtr picture = make_picture(*font, &plan, r, kSheetBackgroundColor);
  ASSERT_TRUE(picture);
  const size_t n = size_t(picture->w()) * picture->h();
  size_t translucent = 0;
  for (size_t i = 0; i < n; ++i) translucent += picture->pixels()[i * 4 + 3] != 255 ? 1 : 0;
  EXPECT_EQ(translucent, 0u);
  int dark = 0, inked = 0, lightest_ink = 0;
  for (const unsigned char* p : text_pixels(plan, picture.get())) {
    // Pure white is the bare background here and is left out, so that what remains is text ink,
    // from black through the shaded edges.
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
    ++inked;
    EXPECT_FALSE(fringed(p));
    dark += p[0] < 64 ? 1 : 0;
    lightest_ink = std::max<int>(lightest_ink, p[0]);
  }
  // The bound is far below what two lines at 40 px should give; it proves that dark text is
  // present without tying the test to exact glyph shapes.
  EXPECT_GT(dark, 200);
  EXPECT_GT(inked, dark);  // the edges shade from black toward the white
  EXPECT_LT(lightest_ink, 255);
}

TEST(SheetModes, FringesOnlyInSubpixelModes) {
  const struct {
    Antialias antialias;
    bool fringes;
  } cases[] = {{Antialias::kGray, false},
               {Antialias::kMono, false},
               {Antialias::kLcd, true},
               {Antialias::kLcdBgr, true},
               {Antialias::kLcdV, true}};
  std::unique_ptr<FontRenderer> font = open_font(otf_font());
  for (const auto& c : cases) {
    // Each mode is tried with the request's default colours and again with black on white, so
    // fringes must follow from the mode and not from the choice of colours.
    for (bool colours : {false, true}) {
      SheetRequest r = proof({16});
      r.mode.antialias = c.antialias;
      if (colours) {
        r.foreground = 0x000000FF;
        r.background = 0xFFFFFFFF;
      }
      SheetPlan plan;
      RgbImagePtr picture = make_picture(*font, &plan, r, kSheetBackgroundColor);
      ASSERT_TRUE(picture);
      int n = 0;
      for (const unsigned char* p : text_pixels(plan, picture.get())) n += fringed(p) ? 1 : 0;
      const std::string what =
          std::string(antialias_name(c.antialias)) + (colours ? " colours" : "");
      // Grey and mono modes must give no fringed pixel at all, while a subpixel mode needs just
      // clearly more than a few, as the exact number depends on the outlines.
      if (c.fringes) {
        EXPECT_GT(n, 30) << what;
      } else {
        EXPECT_EQ(n, 0) << what;
      }
    }
  }
}

TEST(SheetModes, ForegroundDrawsInItsColourOverTheLine) {
  std::unique_ptr<FontRenderer> font = open_font(ttf_font());
  SheetRequest r = proof({40});
  r.foreground = 0xFF0000FF;
  SheetPlan plan;
  RgbImagePtr picture = make_picture(*font, &plan, r, kSheetBackgroundColor);
  ASSERT_TRUE(picture);
  int red = 0;
  for (const unsigned char* p : text_pixels(plan, picture.get())) {
    // Laid over the line's dark background, green and blue only fade.
    EXPECT_LE(p[1], p[0]);
    // A pixel the glyph covers fully has exactly the foreground, FF 00 00. Edge pixels mix with
    // the background and are not counted.
    red += p[0] == 255 && p[1] == 0 && p[2] == 0 ? 1 : 0;
  }
  EXPECT_GT(red, 100);
}

TEST(SheetModes, LookDoesNotStayForTheNextRequest) {
  std::unique_ptr<FontRenderer> fresh = open_font(ttf_font());
  // Both renderers open the same font. One draws in another look first and the other starts with
  // the plain request, so any setting left behind shows as a difference between their pictures.
  std::unique_ptr<FontRenderer> used = open_font(ttf_font());
  SheetRequest other = proof({12});
  other.mode = RenderMode{Hinting::kNone, Antialias::kLcdV};
  other.foreground = 0x102030FF;
  other.background = 0xFFFFFF80;
  SheetPlan plan;
  ASSERT_TRUE(make_picture(*used, &plan, other, kSheetBackgroundColor));
  const SheetRequest plain = proof({12});
  SheetPlan a, b;
  // The plain picture has to come from the fresh renderer before that renderer draws the other
  // look further down; otherwise both sides would have the same past and the comparison would
  // prove nothing.
  RgbImagePtr want = make_picture(*fresh, &a, plain, kSheetBackgroundColor);
  RgbImagePtr got = make_picture(*used, &b, plain, kSheetBackgroundColor);
  ASSERT_TRUE(want && got);
  ASSERT_EQ(got->w(), want->w());
  ASSERT_EQ(got->h(), want->h());
  EXPECT_EQ(std::memcmp(got->pixels(), want->pixels(), size_t(got->w()) * got->h() * 4), 0);
  // And the mode changed the picture in the first place.
  SheetPlan c;
  RgbImagePtr moded = make_picture(*fresh, &c, other, kSheetBackgroundColor);
  ASSERT_TRUE(moded);
  // The sizes are compared first, and the bytes are read only if both sizes agree, because the
  // length passed to memcmp is taken from the plain picture alone.
  EXPECT_TRUE(moded->w() != want->w() || moded->h() != want->h() ||
              std::memcmp(moded->pixels(), want->pixels(), size_t(want->w()) * want->h() * 4) != 0);
}

}  // namespace
