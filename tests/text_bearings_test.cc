// Plain lines set as FreeType sets them: each glyph's bitmap at the pen plus
// its own left bearing, against a small FreeType program of this test's own
// (same load flags, whole-pixel advances, the legacy kerning between
// neighbours, the line moved right when its first ink hangs left of it).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "test_helpers.h"

namespace {

// A grey picture of coverage, one byte a pixel.
struct Coverage {
  int width = 0, height = 0;
  std::vector<unsigned char> bytes;
  Coverage(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h, 0) {}
  unsigned char at(int x, int y) const { return bytes[static_cast<size_t>(y) * width + x]; }
};

// The line as FreeType alone sets it, its top-left at (ox, oy) and its
// baseline `pixels` below: what the engine must draw. `right` receives the
// right edge of the rightmost ink relative to ox, `shift` how far the line
// had to move right.
Coverage reference_line(const std::string& font, const std::u16string& text, unsigned pixels,
                        bool italic, int w, int h, int ox, int oy, int* right, int* shift) {
  Coverage out(w, h);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  EXPECT_EQ(FT_New_Face(lib, font.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, pixels);
  FT_Matrix m{0x10000, italic ? 17560 : 0, 0, 0x10000};
  struct Ink {
    long x, top;
    std::vector<unsigned char> rows;
    unsigned width, height;
    int pitch;
  };
  std::vector<Ink> inks;
  long pen = 0, first = 0, last = 0;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    FT_Set_Transform(face, &m, nullptr);
    const FT_UInt g = FT_Get_Char_Index(face, text[i]);
    EXPECT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP), 0);
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_GlyphSlot s = face->glyph;
    Ink ink{pen + s->bitmap_left, s->bitmap_top, {}, s->bitmap.width, s->bitmap.rows,
            s->bitmap.pitch};
    ink.rows.assign(s->bitmap.buffer,
                    s->bitmap.buffer + static_cast<size_t>(std::abs(s->bitmap.pitch)) * s->bitmap.rows);
    if (ink.width != 0 && ink.height != 0) {
      first = any ? std::min(first, ink.x) : ink.x;
      last = any ? std::max(last, ink.x + long(ink.width)) : ink.x + long(ink.width);
      any = true;
    }
    inks.push_back(ink);
    pen += s->advance.x >> 6;
    if (i + 1 < text.size() && FT_HAS_KERNING(face)) {
      FT_Vector k{0, 0};
      if (FT_Get_Kerning(face, g, FT_Get_Char_Index(face, text[i + 1]), FT_KERNING_DEFAULT, &k) ==
          0) {
        pen += k.x >> 6;
      }
    }
  }
  *shift = any && first < 0 ? static_cast<int>(-first) : 0;
  *right = any ? static_cast<int>(last + *shift) : 0;
  for (const Ink& ink : inks) {
    for (unsigned r = 0; r < ink.height; ++r) {
      for (unsigned c = 0; c < ink.width; ++c) {
        const long X = ox + *shift + ink.x + c;
        const long Y = oy + long(pixels) - ink.top + r;
        if (X < 0 || Y < 0 || X >= w || Y >= h) continue;
        unsigned char& p = out.bytes[static_cast<size_t>(Y) * w + X];
        p = static_cast<unsigned char>(std::min(255, p + ink.rows[r * ink.pitch + c]));
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

struct BearingCase {
  const char16_t* text;
  bool italic;
  const char* why;
};

const BearingCase kCases[] = {
    {u"fi", false, "f_then_i"},        {u"LT", false, "L_then_T"},
    {u"lj", false, "l_then_j"},        {u"Yes, Tom.", false, "Yes_Tom"},
    {u"To", false, "To"},              {u"AV", false, "AV"},
    {u"f)", false, "f_paren"},         {u"jump", false, "j_first"},
    {u"fi lj", true, "italic"},        {u"jf", true, "italic_j_first"},
};

struct BearingParam {
  const char* font;
  unsigned pixels;
  BearingCase c;
};

std::vector<BearingParam> all_params() {
  std::vector<BearingParam> out;
  for (const char* font : {testing_helpers::ttf_font(), testing_helpers::serif_font(),
                           testing_helpers::otf_font()}) {
    for (unsigned pixels : {12u, 40u, 100u}) {
      for (const BearingCase& c : kCases) out.push_back(BearingParam{font, pixels, c});
    }
  }
  return out;
}

class PlainBearings : public testing::TestWithParam<BearingParam> {};

TEST_P(PlainBearings, InkWhereFreeTypeSetsIt) {
  const BearingParam& p = GetParam();
  const std::vector<unsigned char> bytes = testing_helpers::read_file(p.font);
  ASSERT_FALSE(bytes.empty());
  FontRenderer f(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  ASSERT_TRUE(f.loaded());
  f.setSize(p.pixels);
  f.setItalic(p.c.italic);
  // Without the emboldening allowance the measured width is the ink's.
  f.setBoldStrength(1.0f);
  TextRect m{};
  ASSERT_TRUE(f.measureText(p.c.text, &m));
  const int w = m.w + 20, h = m.h + 20;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h, 0);
  RgbImage image(pixels.data(), w, h, 1);
  RgbImage* img = &image;
  TextRect r{};
  ASSERT_TRUE(f.renderText(&img, 10, 10, p.c.text, &r));

  int right = 0, shift = 0;
  const Coverage ref = reference_line(p.font, p.c.text, p.pixels, p.c.italic, w, h, 10, 10,
                                      &right, &shift);
  EXPECT_EQ(m.w, right) << "measured width";
  EXPECT_EQ(r.w, right) << "drawn width";
  int wrong = 0, firstX = INT_MAX, firstY = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int got = pixels[static_cast<size_t>(y) * w + x], want = ref.at(x, y);
      // The blend's float steps may lose one level; a place is never off.
      if (std::abs(got - want) > 1 || (want == 0) != (got == 0)) {
        if (wrong++ == 0) firstX = x, firstY = y;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first differing pixel at " << firstX << "," << firstY;
  // Every inked column lies inside the measured box at the line's origin
  // (its height follows the line height rule, not the ink).
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (pixels[static_cast<size_t>(y) * w + x] == 0) continue;
      EXPECT_TRUE(x >= 10 && x < 10 + m.w) << "ink at " << x << "," << y
                                           << " outside the measured box";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, PlainBearings, testing::ValuesIn(all_params()),
                         [](const testing::TestParamInfo<BearingParam>& info) {
                           return std::to_string(info.index);
                         });

// The faults seen in DejaVu Sans at 40 px: "Yes, Tom." is as wide as
// FreeType sets it (181 px, not 176), and the i of "fi" does not start
// inside the f.
TEST(PlainBearingsDejaVu, FiguresAt40) {
  const std::vector<unsigned char> bytes = testing_helpers::read_file(testing_helpers::ttf_font());
  FontRenderer f(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  f.setSize(40);
  f.setBoldStrength(1.0f);
  TextRect m{};
  ASSERT_TRUE(f.measureText(u"Yes, Tom.", &m));
  EXPECT_EQ(m.w, 181);
}

}  // namespace
