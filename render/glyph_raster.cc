// One glyph at a time: load, embolden, render and blend, by glyph index.
#include "render/glyph_raster.h"

#include <FL/Fl_RGB_Image.H>
#include FT_OUTLINE_H

#include <algorithm>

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

void render_prepared_glyph(FT_Face face, const GlyphStyle& style) {
  const FT_GlyphSlot slot = face->glyph;
  if (style.bold) FT_Outline_Embolden(&slot->outline, bold_strength(face, style.boldStrength));
  // The result is not needed: a glyph FreeType cannot render is left
  // without a pixel buffer, which blend_glyph_bitmap passes over.
  FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
}

// The first pixel byte of *image when renderText may draw into it at (x, y),
// else null: a null image, depth 2, a zero side, a corner beyond the image or
// no pixel buffer.
unsigned char* drawable_pixels(Fl_RGB_Image** image, int32_t x, int32_t y) {
  if (image == nullptr || *image == nullptr) return nullptr;
  Fl_RGB_Image* img = *image;
  if (img->d() == 2) return nullptr;
  const uint32_t w = static_cast<uint32_t>(img->w());
  const uint32_t h = static_cast<uint32_t>(img->h());
  if (w == 0 || h == 0) return nullptr;
  if (w < static_cast<uint32_t>(x) || h < static_cast<uint32_t>(y)) return nullptr;
  if (img->data() == nullptr || img->data()[0] == nullptr) return nullptr;
  // The pixels are drawn into directly: the image has not been shown yet.
  return reinterpret_cast<unsigned char*>(const_cast<char*>(img->data()[0]));
}

// Blends the coverage of `bm`, its top-left at (left, top), into the w x h
// image at `pixels`. `job` brings the depth, row stride and ink. Only 8-bit
// coverage is blended: a mono or colour bitmap (which a bitmap-only font can
// hand back despite FT_LOAD_NO_BITMAP) has another layout; read as coverage
// it would be misdrawn, and a 1-bit one read past its end.
void blend_glyph_bitmap(const FT_Bitmap& bm, int64_t left, int64_t top, CoverageBlend job,
                               unsigned char* pixels, uint32_t w, uint32_t h) {
  if (bm.buffer == nullptr || bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.rows == 0 ||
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
  job.coverage = bm.buffer + r0 * bm.pitch + c0;
  job.pitch = bm.pitch;
  job.pixels = pixels + static_cast<size_t>(top + r0) * job.rowStride +
               static_cast<size_t>(left + c0) * static_cast<size_t>(job.depth);
  job.rows = static_cast<int>(r1 - r0);
  job.columns = static_cast<int>(c1 - c0);
  blend_coverage(job);
}

