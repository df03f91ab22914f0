// The ways of rendering against FreeType itself: for every hinting and
// anti-aliasing mode, the coverage the engine keeps for a glyph is what
// FT_Load_Glyph and FT_Render_Glyph give with that mode's flags, and the
// pixels of a drawn line are those coverages blended by the documented
// formula (render/mode_blend.h), for TrueType and CFF outlines, a bitmap-only
// font and a colour font. Then the differences that must show: hinting
// changes a 12 px line, the auto-hinter differs from a font's own hints,
// subpixel modes leave colour fringes and grey ones none, and black on white
// draws dark text.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/pixel_math.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "render/glyph_cache.h"
#include "render/render_mode.h"
#include "render/strike.h"
#include "test_helpers.h"

namespace {

using testing_helpers::emoji_font;
using testing_helpers::fixture;
using testing_helpers::otf_font;
using testing_helpers::read_file;
using testing_helpers::ttf_font;

// A FreeType face of the test's own, apart from any the engine opens.
struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<unsigned char> bytes;
  explicit Face(const std::string& path) : bytes(read_file(path)) {
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
  }
  ~Face() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

std::unique_ptr<FontRenderer> open_font(const std::string& path) {
  const std::vector<unsigned char> bytes = read_file(path);
  return std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

// Every mode, with the flags the manual gives it: hinting full is FreeType's
// default loading, light FT_LOAD_TARGET_LIGHT, auto FT_LOAD_FORCE_AUTOHINT,
// none FT_LOAD_NO_HINTING; the hinting target otherwise follows the pixels
// made (mono, LCD, LCD_V), and outlines never load embedded bitmaps.
struct ModeCase {
  Hinting hinting;
  Antialias antialias;
  FT_Int32 flags;
  FT_Render_Mode render;
};

constexpr FT_Int32 kNoBitmap = FT_LOAD_NO_BITMAP;

std::vector<ModeCase> every_mode() {
  struct Pixels {
    Antialias antialias;
    FT_Int32 target;
    FT_Render_Mode render;
  };
  const Pixels pixels[] = {
      {Antialias::kGray, FT_LOAD_TARGET_NORMAL, FT_RENDER_MODE_NORMAL},
      {Antialias::kMono, FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO},
      {Antialias::kLcd, FT_LOAD_TARGET_LCD, FT_RENDER_MODE_LCD},
      {Antialias::kLcdBgr, FT_LOAD_TARGET_LCD, FT_RENDER_MODE_LCD},
      {Antialias::kLcdV, FT_LOAD_TARGET_LCD_V, FT_RENDER_MODE_LCD_V},
  };
  std::vector<ModeCase> cases;
  for (const Pixels& p : pixels) {
    cases.push_back({Hinting::kFull, p.antialias, FT_Int32(kNoBitmap | p.target), p.render});
    cases.push_back(
        {Hinting::kLight, p.antialias, FT_Int32(kNoBitmap | FT_LOAD_TARGET_LIGHT), p.render});
    cases.push_back({Hinting::kAuto, p.antialias,
                     FT_Int32(kNoBitmap | FT_LOAD_FORCE_AUTOHINT | p.target), p.render});
    cases.push_back({Hinting::kNone, p.antialias,
                     FT_Int32(kNoBitmap | FT_LOAD_NO_HINTING | p.target), p.render});
  }
  return cases;
}

std::string mode_name(const ModeCase& m) {
  return std::string(hinting_name(m.hinting)) + "/" + antialias_name(m.antialias);
}

// FreeType's own bitmap of a glyph, as coverage per pixel and channel:
// cover[(row * width + x) * 3 + c] for the channels R, G, B (the one grey
// value three times for grey and 1-bit bitmaps, 1-bit as 0 or 255), in whole
// pixels, with its top-left relative to the glyph's origin.
struct Coverage {
  int width = 0, rows = 0, left = 0, top = 0;
  int presetLeft = 0;  // the left bearing FreeType reports before rendering
  FT_Pos advance = 0;
  std::vector<unsigned> cover;
  unsigned at(int x, int r, int c) const { return cover[(size_t(r) * width + x) * 3 + c]; }
};

Coverage freetype_coverage(FT_Face face, FT_UInt glyph, FT_Int32 flags, FT_Render_Mode mode,
                           Antialias antialias) {
  Coverage out;
  FT_Set_Transform(face, nullptr, nullptr);
  EXPECT_EQ(FT_Load_Glyph(face, glyph, flags), 0);
  out.advance = face->glyph->advance.x;
  out.presetLeft = face->glyph->bitmap_left;
  if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
    EXPECT_EQ(FT_Render_Glyph(face->glyph, mode), 0);
  }
  const FT_Bitmap& bm = face->glyph->bitmap;
  out.left = face->glyph->bitmap_left;
  out.top = face->glyph->bitmap_top;
  const bool lcd = bm.pixel_mode == FT_PIXEL_MODE_LCD, lcdV = bm.pixel_mode == FT_PIXEL_MODE_LCD_V;
  out.width = lcd ? int(bm.width / 3) : int(bm.width);
  out.rows = lcdV ? int(bm.rows / 3) : int(bm.rows);
  out.cover.resize(size_t(out.width) * out.rows * 3);
  for (int r = 0; r < out.rows; ++r) {
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        unsigned v = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          v = bm.buffer[r * bm.pitch + x];
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          v = (bm.buffer[r * bm.pitch + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        } else if (lcd) {
          // FreeType's subpixels run left to right; a BGR panel's leftmost
          // one is blue.
          const int sub = antialias == Antialias::kLcdBgr ? 2 - c : c;
          v = bm.buffer[r * bm.pitch + 3 * x + sub];
        } else if (lcdV) {
          v = bm.buffer[(3 * r + c) * bm.pitch + x];
        }
        out.cover[(size_t(r) * out.width + x) * 3 + c] = v;
      }
    }
  }
  return out;
}

// The engine's kept coverage of the same glyph, read back the same way.
Coverage engine_coverage(const CachedGlyph& g) {
  Coverage out;
  const FT_Bitmap& bm = g.bitmap;
  out.width = int(bm.width);
  out.rows = int(bm.rows);
  out.left = g.bitmapLeft;
  out.top = g.bitmapTop;
  out.advance = g.advanceX;
  out.cover.resize(size_t(out.width) * out.rows * 3);
  if (bm.buffer == nullptr) return out;
  for (int r = 0; r < out.rows; ++r) {
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        unsigned v = 0;
        switch (bm.pixel_mode) {
          case FT_PIXEL_MODE_GRAY:
            v = bm.buffer[r * bm.pitch + x];
            break;
          case FT_PIXEL_MODE_LCD:
            v = bm.buffer[r * bm.pitch + 3 * x + c];
            break;
          case FT_PIXEL_MODE_LCD_V:
            v = bm.buffer[(3 * r + c) * bm.pitch + x];
            break;
          default:
            ADD_FAILURE() << "pixel mode " << int(bm.pixel_mode);
            break;
        }
        out.cover[(size_t(r) * out.width + x) * 3 + c] = v;
      }
    }
  }
  return out;
}

void expect_same_coverage(const Coverage& want, const Coverage& got, const std::string& what) {
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.rows, want.rows) << what;
  EXPECT_EQ(got.left, want.left) << what;
  EXPECT_EQ(got.top, want.top) << what;
  EXPECT_EQ(got.advance, want.advance) << what;
  EXPECT_TRUE(got.cover == want.cover) << what;
}

// ---------------------------------------------------------------------------
// Coverage of each glyph, outline fonts

struct OutlineFont {
  const char* name;
  std::string path;
  uint32_t pixels;
};

class ModeCoverage : public testing::TestWithParam<OutlineFont> {};

TEST_P(ModeCoverage, IsFreeTypes) {
  const OutlineFont& font = GetParam();
  Face ours(font.path), theirs(font.path);
  ASSERT_NE(ours.face, nullptr);
  ASSERT_NE(theirs.face, nullptr);
  FT_Set_Pixel_Sizes(ours.face, 0, font.pixels);
  FT_Set_Pixel_Sizes(theirs.face, 0, font.pixels);
  GlyphCache cache;
  for (const ModeCase& m : every_mode()) {
    for (char32_t c : {U'a', U'g', U'W', U'&', U'1'}) {
      const FT_UInt glyph = FT_Get_Char_Index(ours.face, c);
      ASSERT_NE(glyph, 0u);
      GlyphStyle style{false, 1.0f, false, 2.8f, 0, RenderMode{m.hinting, m.antialias}};
      const CachedGlyph& g = cache.get(ours.face, glyph, style);
      ASSERT_TRUE(g.loaded);
      const Coverage got = engine_coverage(g);
      const Coverage want = freetype_coverage(theirs.face, glyph, m.flags, m.render, m.antialias);
      expect_same_coverage(want, got, mode_name(m) + " U+" + std::to_string(uint32_t(c)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ModeCoverage,
                         testing::Values(OutlineFont{"TrueType", ttf_font(), 12},
                                         OutlineFont{"TrueType40", ttf_font(), 40},
                                         OutlineFont{"Cff", otf_font(), 15}),
                         [](const testing::TestParamInfo<OutlineFont>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Strike fonts: drawn as they are in every mode, which is what FreeType
// hands back for a bitmap glyph whatever the flags (at the strike's own
// size, where nothing is scaled).

struct StrikeFont {
  const char* name;
  std::string path;
  char32_t character;
};

class ModeStrikes : public testing::TestWithParam<StrikeFont> {};

TEST_P(ModeStrikes, AsFreeTypeLoadsThem) {
  const StrikeFont& font = GetParam();
  Face ours(font.path), theirs(font.path);
  ASSERT_NE(ours.face, nullptr);
  ASSERT_TRUE(uses_strikes(ours.face));
  ASSERT_TRUE(select_nearest_strike(ours.face, 1));
  ASSERT_EQ(FT_Select_Size(theirs.face, 0), 0);
  const uint32_t strike = uint32_t(ours.face->size->metrics.y_ppem);
  const FT_UInt glyph = FT_Get_Char_Index(ours.face, font.character);
  ASSERT_NE(glyph, 0u);
  GlyphCache cache;
  for (const ModeCase& m : every_mode()) {
    const std::string what = mode_name(m);
    // The renderer's own style: a strike face keeps the default mode's
    // glyphs whatever mode is set, so the mode must not matter.
    GlyphStyle style{false, 1.0f, false, 2.8f, strike, RenderMode{m.hinting, m.antialias}};
    const CachedGlyph& g = cache.get(ours.face, glyph, style);
    ASSERT_TRUE(g.loaded) << what;
    FT_Set_Transform(theirs.face, nullptr, nullptr);
    ASSERT_EQ(FT_Load_Glyph(theirs.face, glyph, (m.flags & ~kNoBitmap) | FT_LOAD_COLOR), 0);
    const FT_Bitmap& bm = theirs.face->glyph->bitmap;
    ASSERT_EQ(g.bitmap.width, bm.width) << what;
    ASSERT_EQ(g.bitmap.rows, bm.rows) << what;
    const bool colour = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
    EXPECT_EQ(g.bitmap.pixel_mode, colour ? FT_PIXEL_MODE_BGRA : FT_PIXEL_MODE_GRAY) << what;
    const unsigned per = colour ? 4 : 1;
    bool same = true;
    for (unsigned r = 0; r < bm.rows; ++r) {
      for (unsigned x = 0; x < bm.width * per; ++x) {
        unsigned want = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          want = (bm.buffer[r * bm.pitch + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        } else {
          want = bm.buffer[r * bm.pitch + x];
        }
        same = same && g.bitmap.buffer[r * g.bitmap.pitch + x] == want;
      }
    }
    EXPECT_TRUE(same) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ModeStrikes,
                         testing::Values(StrikeFont{"BitmapOnly", fixture("bitmaponly.ttf"), U'A'},
                                         StrikeFont{"Colour", emoji_font(), U'\U0001F600'}),
                         [](const testing::TestParamInfo<StrikeFont>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The pixels of a drawn line: FreeType's coverage of its one glyph, blended
// by the documented formula into a known background.

unsigned char to_byte(float v) {
  const int q = static_cast<int>(v * 255.0f);
  return static_cast<unsigned char>(q < 255 ? q : 255);
}

// One byte under coverage a (0 to 255) with the ink i and the ink's alpha,
// added or laid over (render/mode_blend.h).
unsigned char blended(float i, unsigned a, float alpha, unsigned char p, bool over) {
  const float f = static_cast<float>(a) * kInv255;
  const float d = static_cast<float>(p) * kInv255;
  return over ? to_byte(i * f + d * (1.0f - alpha * f)) : to_byte(i * f + d);
}

struct LineCase {
  const char* name;
  uint32_t color;
  uint32_t background;
  InkBlend blend;
};

class LinePixels : public testing::TestWithParam<LineCase> {};

TEST_P(LinePixels, FollowTheFormula) {
  const LineCase& line = GetParam();
  const uint32_t pixels = 17;
  for (const std::string& path : {std::string(ttf_font()), std::string(otf_font())}) {
    std::unique_ptr<FontRenderer> font = open_font(path);
    ASSERT_TRUE(font->loaded());
    Face theirs(path);
    FT_Set_Pixel_Sizes(theirs.face, 0, pixels);
    font->setColor(line.color);
    font->setInkBlend(line.blend);
    float ink[4];
    const float alpha = float(line.color & 255) * kInv255;
    for (int c = 0; c < 3; ++c)
      ink[c] = float((line.color >> (24 - 8 * c)) & 255) * kInv255 * alpha;
    ink[3] = alpha;
    for (const ModeCase& m : every_mode()) {
      font->setRenderMode(RenderMode{m.hinting, m.antialias});
      font->setSize(pixels);
      const FT_UInt glyph = FT_Get_Char_Index(theirs.face, U'g');
      const Coverage cov = freetype_coverage(theirs.face, glyph, m.flags, m.render, m.antialias);
      RgbImagePtr image(rgbimg_create(40, 40, 4, line.background));
      RgbImage* raw = image.get();
      TextRect drawn;
      ASSERT_TRUE(font->renderText(&raw, 5, 3, u"g", &drawn));
      // A plain line's glyph stands at its left bearing from the pen, the
      // line moved right so that no ink starts left of it; the baseline
      // lies `size` below the line's top.
      const int left = 5 + std::max(0, -cov.presetLeft) + cov.left;
      const int top = 3 + int(pixels) - cov.top;
      const unsigned char bg[4] = {static_cast<unsigned char>(line.background >> 24),
                                   static_cast<unsigned char>(line.background >> 16),
                                   static_cast<unsigned char>(line.background >> 8),
                                   static_cast<unsigned char>(line.background)};
      int wrong = 0, inked = 0;
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
          const int gx = x - left, gy = y - top;
          unsigned a[3] = {0, 0, 0};
          if (gx >= 0 && gy >= 0 && gx < cov.width && gy < cov.rows) {
            for (int c = 0; c < 3; ++c) a[c] = cov.at(gx, gy, c);
          }
          const bool any = (a[0] | a[1] | a[2]) != 0;
          const unsigned aA = std::max(a[0], std::max(a[1], a[2]));
          unsigned char want[4];
          for (int c = 0; c < 3; ++c)
            want[c] =
                any ? blended(ink[c], a[c], alpha, bg[c], line.blend == InkBlend::kOver) : bg[c];
          want[3] = any ? blended(alpha, aA, alpha, bg[3], line.blend == InkBlend::kOver) : bg[3];
          const unsigned char* got = raw->pixels() + (size_t(y) * 40 + x) * 4;
          inked += any ? 1 : 0;
          wrong += std::equal(want, want + 4, got) ? 0 : 1;
        }
      }
      EXPECT_GT(inked, 10) << path << " " << mode_name(m);
      EXPECT_EQ(wrong, 0) << path << " " << mode_name(m);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blends, LinePixels,
    testing::Values(LineCase{"WhiteAddedOnLine", 0xFFFFFFFF, 0x1010107F, InkBlend::kAdd},
                    LineCase{"BlackOverWhite", 0x000000FF, 0xFFFFFFFF, InkBlend::kOver},
                    LineCase{"HalfRedOverBlue", 0xFF200080, 0x2040C0FF, InkBlend::kOver},
                    LineCase{"GreenOverClear", 0x00FF00FF, 0x00000000, InkBlend::kOver}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The same for strike fonts, at the strike's own size: a bitmap-only font's
// 1-bit glyph as coverage 0 or 255 in the ink's blend, a colour glyph laid
// over in its own colours (each colour byte src + dst x (255 - a) / 255,
// rounded, render/glyph_blend.h), in every mode alike.
TEST_P(LinePixels, StrikesToo) {
  const LineCase& line = GetParam();
  const struct {
    std::string path;
    const char16_t* text;
    char32_t character;
  } fonts[] = {{fixture("bitmaponly.ttf"), u"A", U'A'},
               {emoji_font(), u"\U0001F600", U'\U0001F600'}};
  float ink[4];
  const float alpha = float(line.color & 255) * kInv255;
  for (int c = 0; c < 3; ++c) ink[c] = float((line.color >> (24 - 8 * c)) & 255) * kInv255 * alpha;
  ink[3] = alpha;
  const unsigned char bg[4] = {static_cast<unsigned char>(line.background >> 24),
                               static_cast<unsigned char>(line.background >> 16),
                               static_cast<unsigned char>(line.background >> 8),
                               static_cast<unsigned char>(line.background)};
  for (const auto& f : fonts) {
    Face theirs(f.path);
    ASSERT_EQ(FT_Select_Size(theirs.face, 0), 0);
    const uint32_t strike = uint32_t(theirs.face->size->metrics.y_ppem);
    ASSERT_EQ(FT_Load_Char(theirs.face, f.character, FT_LOAD_COLOR), 0);
    const FT_Bitmap& bm = theirs.face->glyph->bitmap;
    const int gl = theirs.face->glyph->bitmap_left, gt = theirs.face->glyph->bitmap_top;
    std::unique_ptr<FontRenderer> font = open_font(f.path);
    font->setColor(line.color);
    font->setInkBlend(line.blend);
    const int W = int(bm.width) + 20, H = int(strike) + int(bm.rows) + 10;
    for (const ModeCase& m : every_mode()) {
      font->setRenderMode(RenderMode{m.hinting, m.antialias});
      font->setSize(strike);
      RgbImagePtr image(rgbimg_create(unsigned(W), unsigned(H), 4, line.background));
      RgbImage* raw = image.get();
      ASSERT_TRUE(font->renderText(&raw, 5, 3, f.text, nullptr));
      const int left = 5 + std::max(0, -gl) + gl, top = 3 + int(strike) - gt;
      int wrong = 0, inked = 0;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          const int bx = x - left, by = y - top;
          const bool inside = bx >= 0 && by >= 0 && bx < int(bm.width) && by < int(bm.rows);
          unsigned char want[4] = {bg[0], bg[1], bg[2], bg[3]};
          if (inside && bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            const unsigned a = (bm.buffer[by * bm.pitch + bx / 8] >> (7 - bx % 8)) & 1 ? 255 : 0;
            if (a != 0) {
              for (int c = 0; c < 3; ++c) {
                want[c] = blended(ink[c], a, alpha, bg[c], line.blend == InkBlend::kOver);
              }
              want[3] = blended(alpha, a, alpha, bg[3], line.blend == InkBlend::kOver);
            }
          } else if (inside) {
            const unsigned char* src = bm.buffer + by * bm.pitch + 4 * bx;  // B, G, R, A
            const unsigned keep = 255 - src[3];
            if (src[3] != 0 || src[0] != 0 || src[1] != 0 || src[2] != 0) {
              const unsigned from[4] = {src[2], src[1], src[0], src[3]};
              for (int c = 0; c < 4; ++c) {
                const unsigned over = from[c] + (bg[c] * keep + 127) / 255;
                want[c] = static_cast<unsigned char>(std::min(255u, over));
              }
            }
          }
          const unsigned char* got = raw->pixels() + (size_t(y) * W + x) * 4;
          inked += std::equal(want, want + 4, bg) ? 0 : 1;
          wrong += std::equal(want, want + 4, got) ? 0 : 1;
        }
      }
      EXPECT_GT(inked, 50) << f.path << " " << mode_name(m);
      EXPECT_EQ(wrong, 0) << f.path << " " << mode_name(m);
    }
  }
}

// ---------------------------------------------------------------------------
// Differences that must show

// The pixels of one line of `text` drawn by `font` at its size, on the line
// background, in a picture the size of its measurement.
std::vector<unsigned char> line_pixels(FontRenderer& font, const char16_t* text,
                                       TextRect* measured) {
  EXPECT_TRUE(font.measureText(text, measured));
  RgbImagePtr image(
      rgbimg_create(unsigned(measured->w + 20), unsigned(measured->h + 20), 4, 0x1010107F));
  RgbImage* raw = image.get();
  EXPECT_TRUE(font.renderText(&raw, 10, 10, text, nullptr));
  return std::vector<unsigned char>(raw->pixels(), raw->pixels() + size_t(raw->w()) * raw->h() * 4);
}

const char16_t kProof[] = u"Hamburgefonstiv 0123 wave";

TEST(ModeDifferences, HintingChangesATrueTypeLineAt12Pixels) {
  std::unique_ptr<FontRenderer> font = open_font(ttf_font());
  font->setSize(12);
  TextRect full, none, autohinted;
  const std::vector<unsigned char> fullPixels = line_pixels(*font, kProof, &full);
  font->setRenderMode(RenderMode{Hinting::kNone, Antialias::kGray});
  const std::vector<unsigned char> nonePixels = line_pixels(*font, kProof, &none);
  font->setRenderMode(RenderMode{Hinting::kAuto, Antialias::kGray});
  const std::vector<unsigned char> autoPixels = line_pixels(*font, kProof, &autohinted);
  EXPECT_NE(nonePixels, fullPixels);
  EXPECT_NE(autoPixels, fullPixels);
  EXPECT_NE(autoPixels, nonePixels);
  // Unhinted advances are not rounded to whole pixels, so the plain line's
  // width moves with them.
  EXPECT_NE(none.w, full.w);
}

TEST(ModeDifferences, PlainAdvancesAreThoseLoadedInTheMode) {
  std::unique_ptr<FontRenderer> font = open_font(ttf_font());
  Face theirs(ttf_font());
  FT_Set_Pixel_Sizes(theirs.face, 0, 12);
  const char16_t text[] = u"m";
  for (const ModeCase& m : every_mode()) {
    font->setRenderMode(RenderMode{m.hinting, m.antialias});
    font->setSize(12);
    std::vector<ShapedGlyph> glyphs;
    ASSERT_TRUE(font->lineGlyphs(text, &glyphs));
    ASSERT_EQ(glyphs.size(), 1u);
    FT_Set_Transform(theirs.face, nullptr, nullptr);
    ASSERT_EQ(FT_Load_Char(theirs.face, U'm', m.flags), 0);
    EXPECT_EQ(glyphs[0].xAdvance, (theirs.face->glyph->advance.x >> 6) * 64) << mode_name(m);
  }
}

// Pixels whose red, green and blue differ, inside the text.
int fringes(const std::vector<unsigned char>& px) {
  int n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    n += (px[i] != px[i + 1] || px[i + 1] != px[i + 2]) ? 1 : 0;
  }
  return n;
}

TEST(ModeDifferences, FringesOnlyInSubpixelModes) {
  const struct {
    Antialias antialias;
    bool fringed;
  } cases[] = {{Antialias::kGray, false},
               {Antialias::kMono, false},
               {Antialias::kLcd, true},
               {Antialias::kLcdBgr, true},
               {Antialias::kLcdV, true}};
  for (const std::string& path : {std::string(ttf_font()), std::string(otf_font())}) {
    std::unique_ptr<FontRenderer> font = open_font(path);
    font->setSize(20);
    std::vector<unsigned char> lcd, bgr;
    for (const auto& c : cases) {
      font->setRenderMode(RenderMode{Hinting::kFull, c.antialias});
      TextRect measured;
      const std::vector<unsigned char> px = line_pixels(*font, kProof, &measured);
      if (c.fringed) {
        EXPECT_GT(fringes(px), 50) << path << " " << antialias_name(c.antialias);
      } else {
        EXPECT_EQ(fringes(px), 0) << path << " " << antialias_name(c.antialias);
      }
      if (c.antialias == Antialias::kLcd) lcd = px;
      if (c.antialias == Antialias::kLcdBgr) bgr = px;
    }
    // The two orders put the colours on opposite sides of each stem.
    EXPECT_NE(lcd, bgr) << path;
  }
}

TEST(ModeDifferences, MonoCoverageIsFullOrNothing) {
  std::unique_ptr<FontRenderer> font = open_font(otf_font());
  font->setSize(16);
  font->setColor(0x000000FF);
  font->setInkBlend(InkBlend::kOver);
  font->setRenderMode(RenderMode{Hinting::kFull, Antialias::kMono});
  TextRect measured;
  ASSERT_TRUE(font->measureText(kProof, &measured));
  RgbImagePtr image(
      rgbimg_create(unsigned(measured.w + 20), unsigned(measured.h + 20), 4, 0xFFFFFFFF));
  RgbImage* raw = image.get();
  ASSERT_TRUE(font->renderText(&raw, 10, 10, kProof, nullptr));
  int black = 0, other = 0;
  for (size_t i = 0; i < size_t(raw->w()) * raw->h() * 4; i += 4) {
    const unsigned char* p = raw->pixels() + i;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255) {
      ++black;
    } else if (!(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255)) {
      ++other;
    }
  }
  EXPECT_GT(black, 100);
  EXPECT_EQ(other, 0);
}

// ---------------------------------------------------------------------------
// Names and colour words

TEST(ModeNames, ReadBackAndRefuseOthers) {
  for (const ModeCase& m : every_mode()) {
    Hinting h = Hinting::kFull;
    Antialias a = Antialias::kGray;
    ASSERT_TRUE(parse_hinting(hinting_name(m.hinting), &h));
    ASSERT_TRUE(parse_antialias(antialias_name(m.antialias), &a));
    EXPECT_EQ(h, m.hinting);
    EXPECT_EQ(a, m.antialias);
  }
  Hinting h = Hinting::kLight;
  Antialias a = Antialias::kMono;
  for (const char* bad : {"", "Full", "normal", "light ", "lcd_v"}) {
    EXPECT_FALSE(parse_hinting(bad, &h)) << bad;
    EXPECT_FALSE(parse_antialias(bad, &a)) << bad;
  }
  EXPECT_EQ(h, Hinting::kLight);
  EXPECT_EQ(a, Antialias::kMono);
  EXPECT_EQ(hinting_choices(", "), "full, light, auto, none");
  EXPECT_EQ(antialias_choices("|"), "gray|mono|lcd|lcd-bgr|lcd-v");
}

TEST(ModeNames, ColourWords) {
  const struct {
    const char* text;
    bool ok;
    uint32_t color;
  } cases[] = {{"000000", true, 0x000000FF},
               {"FFFFFF", true, 0xFFFFFFFF},
               {"12abEF", true, 0x12ABEFFF},
               {"12345678", true, 0x12345678},
               {"ffffff00", true, 0xFFFFFF00},
               {"", false, 0},
               {"12345", false, 0},
               {"1234567", false, 0},
               {"123456789", false, 0},
               {"#123456", false, 0},
               {"12345g", false, 0},
               {" 123456", false, 0}};
  for (const auto& c : cases) {
    uint32_t got = 0xDEADBEEF;
    EXPECT_EQ(parse_color(c.text, &got), c.ok) << c.text;
    EXPECT_EQ(got, c.ok ? c.color : 0xDEADBEEF) << c.text;
    if (c.ok) {
      uint32_t again = 0;
      ASSERT_TRUE(parse_color(color_text(got), &again));
      EXPECT_EQ(again, got);
    }
  }
  EXPECT_EQ(color_text(0x0A0B0C0D), "0A0B0C0D");
}

}  // namespace
