// One glyph at a time: load, embolden, render and blend, by glyph index.
#include "render/glyph_raster.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>

#include "imgkit/rgbimg.h"

namespace {

// tan(15 degrees) in 16.16: the shear of synthetic italic.
constexpr FT_Fixed kItalicShear = 17560;

}  // namespace

// Glyph preparation: the face's transform carries the width scale and the
// italic shear (the shear leaves the advance alone), then the glyph is
// loaded as an outline, unrendered. Keyed by glyph index, so that shaped
// glyphs (which arrive as indices) take the same road as mapped characters.
// Non-zero means it failed to load; index 0 is the missing-glyph box, which
// loads like any other glyph.
GlyphTransform glyph_transform(bool italic, float widthScale) {
  return GlyphTransform{static_cast<FT_Fixed>(widthScale * 65536.0f), italic ? kItalicShear : 0};
}

FT_Pos bold_strength(FT_Face face, float boldStrength) {
  // In 26.6 units: x_ppem x (strength x 0.64), single precision, in that
  // order; 2.8 % of the pixel size wider and higher with the default 2.8.
  return static_cast<FT_Pos>(static_cast<float>(face->size->metrics.x_ppem) *
                             (boldStrength * 0.64f));
}

FT_Error prepare_glyph(FT_Face face, FT_UInt glyph, bool italic, float widthScale) {
  const GlyphTransform t = glyph_transform(italic, widthScale);
  FT_Matrix matrix;
  matrix.xx = t.xx;
  matrix.xy = t.xy;
  matrix.yx = 0;
  matrix.yy = 0x10000;
  FT_Set_Transform(face, &matrix, nullptr);
  return FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP);
}

void embolden_prepared_glyph(FT_Face face, const GlyphStyle& style) {
  if (style.bold) FT_Outline_Embolden(&face->glyph->outline, bold_strength(face, style.boldStrength));
}

uint64_t coverage_bytes_bound(FT_Face face) {
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
    const uint64_t pitch = static_cast<uint64_t>(std::llabs(static_cast<long long>(slot->bitmap.pitch)));
    return pitch * slot->bitmap.rows;
  }
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // Whole pixels from the floor of the least to the ceiling of the
  // greatest coordinate, and one more on each side. The shifts keep every
  // term within 58 bits, whatever the coordinates.
  const uint64_t width = static_cast<uint64_t>((box.xMax >> 6) - (box.xMin >> 6)) + 3;
  const uint64_t rows = static_cast<uint64_t>((box.yMax >> 6) - (box.yMin >> 6)) + 3;
  if (width > UINT32_MAX || rows > UINT32_MAX) return UINT64_MAX;
  return width * rows;
}

void render_prepared_glyph(FT_Face face) {
  // The result is not needed: a glyph FreeType cannot render is left
  // without a pixel buffer, which blend_glyph_bitmap passes over.
  FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
}

bool uses_strikes(FT_Face face) { return !FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0; }

namespace {

// A strike's height in pixels: its ppem, or its height where the ppem is
// not given.
int64_t strike_pixels(const FT_Bitmap_Size& s) {
  const int64_t ppem = (static_cast<int64_t>(s.y_ppem) + 32) >> 6;
  return ppem > 0 ? ppem : s.height;
}

// v * num / den rounded to the nearest integer, halves away from zero.
int64_t scaled(int64_t v, int64_t num, int64_t den) {
  const int64_t p = v * num;
  return p >= 0 ? (2 * p + den) / (2 * den) : -((-2 * p + den) / (2 * den));
}

// One source pixel of a strike bitmap: its coverage, or its four BGRA bytes.
void read_source(const FT_Bitmap& bm, int64_t x, int64_t y, unsigned out[4]) {
  const unsigned char* row = bm.buffer + y * bm.pitch;
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      out[0] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      break;
    case FT_PIXEL_MODE_GRAY:
      out[0] = row[x];
      break;
    default:  // FT_PIXEL_MODE_BGRA
      for (int c = 0; c < 4; ++c) out[c] = row[4 * x + c];
      break;
  }
}

// The bitmap scaled by num / den: nearest neighbour when growing, the mean
// of the covered source pixels (rounded) when shrinking.
void scale_bitmap(const FT_Bitmap& bm, uint32_t width, uint32_t rows, int64_t num, int64_t den,
                  int channels, std::vector<unsigned char>* out) {
  out->assign(static_cast<size_t>(width) * rows * channels, 0);
  for (uint32_t y = 0; y < rows; ++y) {
    const int64_t y0 = std::min<int64_t>(y * den / num, bm.rows - 1);
    const int64_t y1 = std::max<int64_t>(y0 + 1, std::min<int64_t>((y + 1) * den / num, bm.rows));
    for (uint32_t x = 0; x < width; ++x) {
      const int64_t x0 = std::min<int64_t>(x * den / num, bm.width - 1);
      const int64_t x1 =
          std::max<int64_t>(x0 + 1, std::min<int64_t>((x + 1) * den / num, bm.width));
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int64_t sy = y0; sy < y1; ++sy) {
        for (int64_t sx = x0; sx < x1; ++sx) {
          unsigned v[4] = {0, 0, 0, 0};
          read_source(bm, sx, sy, v);
          for (int c = 0; c < channels; ++c) sum[c] += v[c];
        }
      }
      const uint64_t n = static_cast<uint64_t>((y1 - y0) * (x1 - x0));
      unsigned char* px = out->data() + (static_cast<size_t>(y) * width + x) * channels;
      for (int c = 0; c < channels; ++c) px[c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
    }
  }
}

}  // namespace

bool select_nearest_strike(FT_Face face, uint32_t pixels) {
  if (face->num_fixed_sizes <= 0 || face->available_sizes == nullptr) return false;
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    const int64_t d = std::llabs(strike_pixels(face->available_sizes[i]) - int64_t{pixels});
    const int64_t bd = std::llabs(strike_pixels(face->available_sizes[best]) - int64_t{pixels});
    if (d < bd || (d == bd && strike_pixels(face->available_sizes[i]) >
                                  strike_pixels(face->available_sizes[best]))) {
      best = i;
    }
  }
  return FT_Select_Size(face, best) == 0;
}

FT_Error load_strike_glyph(FT_Face face, FT_UInt glyph, uint32_t pixels, StrikeGlyph* info,
                           std::vector<unsigned char>* out) {
  FT_Set_Transform(face, nullptr, nullptr);  // a strike is drawn upright
  FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_COLOR);
  if (error != 0) return error;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    if (error != 0) return error;
  }
  const FT_Bitmap& bm = slot->bitmap;
  const int64_t den = face->size ? face->size->metrics.y_ppem : 0;
  const int64_t num = pixels;
  if (den <= 0 || num <= 0) return FT_Err_Invalid_Pixel_Size;
  const bool colour = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
  if (!colour && bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
    return FT_Err_Unimplemented_Feature;  // 2- and 4-bit grey: no strike of ours has them
  }
  info->pixelMode = colour ? FT_PIXEL_MODE_BGRA : FT_PIXEL_MODE_GRAY;
  info->advanceX = static_cast<FT_Pos>(scaled(slot->advance.x, num, den));
  info->advanceY = static_cast<FT_Pos>(scaled(slot->advance.y, num, den));
  info->left = static_cast<int32_t>(scaled(slot->bitmap_left, num, den));
  info->top = static_cast<int32_t>(scaled(slot->bitmap_top, num, den));
  out->clear();
  if (bm.buffer == nullptr || bm.width == 0 || bm.rows == 0 || bm.pitch <= 0) return 0;
  info->width = static_cast<uint32_t>(std::max<int64_t>(1, scaled(bm.width, num, den)));
  info->rows = static_cast<uint32_t>(std::max<int64_t>(1, scaled(bm.rows, num, den)));
  scale_bitmap(bm, info->width, info->rows, num, den, colour ? 4 : 1, out);
  return 0;
}

namespace {

// A premultiplied BGRA bitmap over the pixels: each colour byte becomes
// src + dst x (255 - a) / 255 and the alpha a + alpha x (255 - a) / 255,
// rounded; a grey pixel takes the source's luminance.
void blend_bgra(const FT_Bitmap& bm, int64_t c0, int64_t c1, int64_t r0, int64_t r1,
                unsigned char* first, size_t rowStride, int depth) {
  for (int64_t r = r0; r < r1; ++r) {
    const unsigned char* src = bm.buffer + r * bm.pitch + 4 * c0;
    unsigned char* px = first + static_cast<size_t>(r - r0) * rowStride;
    for (int64_t c = c0; c < c1; ++c, src += 4, px += depth) {
      const unsigned a = src[3];
      if (a == 0 && src[0] == 0 && src[1] == 0 && src[2] == 0) continue;
      const unsigned keep = 255 - a;
      auto over = [keep](unsigned s, unsigned d) {
        return static_cast<unsigned char>(std::min(255u, s + (d * keep + 127) / 255));
      };
      if (depth == 1) {
        px[0] = over((src[2] * 77 + src[1] * 150 + src[0] * 29 + 128) >> 8, px[0]);
        continue;
      }
      px[0] = over(src[2], px[0]);
      px[1] = over(src[1], px[1]);
      px[2] = over(src[0], px[2]);
      if (depth == 4) px[3] = over(a, px[3]);
    }
  }
}

}  // namespace

// The first pixel byte of *image when renderText may draw into it at (x, y),
// else null: a null image, depth 2, a zero side, a corner beyond the image or
// no pixel buffer.
unsigned char* drawable_pixels(RgbImage** image, int32_t x, int32_t y) {
  if (image == nullptr || *image == nullptr) return nullptr;
  RgbImage* img = *image;
  if (img->d() == 2) return nullptr;
  const uint32_t w = static_cast<uint32_t>(img->w());
  const uint32_t h = static_cast<uint32_t>(img->h());
  if (w == 0 || h == 0) return nullptr;
  if (w < static_cast<uint32_t>(x) || h < static_cast<uint32_t>(y)) return nullptr;
  // The pixels are drawn into directly: the image has not been shown yet.
  return img->pixels();
}

// Blends the coverage of `bm`, its top-left at (left, top), into the w x h
// image at `pixels`. `job` brings the depth, row stride and ink. 8-bit
// coverage is blended with the ink and a colour (BGRA) bitmap laid over in
// its own colours; any other layout (a 1-bit bitmap that a bitmap font hands
// back despite FT_LOAD_NO_BITMAP) is left out: read as coverage it would be
// misdrawn, and a 1-bit one read past its end. Strike glyphs reach here as
// 8-bit coverage already (load_strike_glyph).
void blend_glyph_bitmap(const FT_Bitmap& bm, int64_t left, int64_t top, CoverageBlend job,
                               unsigned char* pixels, uint32_t w, uint32_t h) {
  const bool colour = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
  if (bm.buffer == nullptr || (bm.pixel_mode != FT_PIXEL_MODE_GRAY && !colour) || bm.rows == 0 ||
      bm.width == 0 || !(job.depth == 1 || job.depth == 3 || job.depth == 4)) {
    return;
  }
  // Clip the bitmap to the image once: columns X = left + c and rows
  // Y = top + r inside 0..w-1 and 0..h-1.
  const int64_t c0 = std::max<int64_t>(0, -left);
  const int64_t c1 = std::min<int64_t>(bm.width, static_cast<int64_t>(w) - left);
  const int64_t r0 = std::max<int64_t>(0, -top);
  const int64_t r1 = std::min<int64_t>(bm.rows, static_cast<int64_t>(h) - top);
  if (c0 >= c1 || r0 >= r1) return;
  if (colour) {
    blend_bgra(bm, c0, c1, r0, r1,
               pixels + static_cast<size_t>(top + r0) * job.rowStride +
                   static_cast<size_t>(left + c0) * static_cast<size_t>(job.depth),
               job.rowStride, job.depth);
    return;
  }
  job.coverage = bm.buffer + r0 * bm.pitch + c0;
  job.pitch = bm.pitch;
  job.pixels = pixels + static_cast<size_t>(top + r0) * job.rowStride +
               static_cast<size_t>(left + c0) * static_cast<size_t>(job.depth);
  job.rows = static_cast<int>(r1 - r0);
  job.columns = static_cast<int>(c1 - c0);
  blend_coverage(job);
}

