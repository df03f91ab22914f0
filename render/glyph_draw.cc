// Clipping a glyph bitmap to the image and handing it to its blend.
#include "render/glyph_draw.h"

#include <algorithm>

#include "imgkit/rgbimg.h"
#include "render/mode_blend.h"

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
// coverage is blended with the ink (added, or laid over when job.over),
// subpixel coverage (FT_PIXEL_MODE_LCD: three bytes R, G, B a pixel across;
// FT_PIXEL_MODE_LCD_V: three rows R, G, B a pixel down, as the glyph cache
// keeps them, with width and rows in whole pixels) channel by channel, and a
// colour (BGRA) bitmap laid over in its own colours; any other layout (a
// 1-bit bitmap that a bitmap font hands back despite FT_LOAD_NO_BITMAP) is
// left out: read as coverage it would be misdrawn, and a 1-bit one read past
// its end. Strike glyphs reach here as 8-bit coverage already
// (load_strike_glyph).
void blend_glyph_bitmap(const FT_Bitmap& bm, int64_t left, int64_t top, CoverageBlend job,
                        unsigned char* pixels, uint32_t w, uint32_t h) {
  const bool colour = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
  const bool lcd = bm.pixel_mode == FT_PIXEL_MODE_LCD, lcdV = bm.pixel_mode == FT_PIXEL_MODE_LCD_V;
  if (bm.buffer == nullptr || (bm.pixel_mode != FT_PIXEL_MODE_GRAY && !colour && !lcd && !lcdV) ||
      bm.rows == 0 || bm.width == 0 || !(job.depth == 1 || job.depth == 3 || job.depth == 4)) {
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
    blend_bgra(bm.buffer + r0 * bm.pitch + 4 * c0, bm.pitch,
               pixels + static_cast<size_t>(top + r0) * job.rowStride +
                   static_cast<size_t>(left + c0) * static_cast<size_t>(job.depth),
               job.rowStride, job.depth, static_cast<int>(r1 - r0), static_cast<int>(c1 - c0));
    return;
  }
  unsigned char* const first = pixels + static_cast<size_t>(top + r0) * job.rowStride +
                               static_cast<size_t>(left + c0) * static_cast<size_t>(job.depth);
  if (lcd || lcdV || job.over) {
    // Per pixel: the bytes of its three channels, and where the next pixel
    // and row begin.
    const ptrdiff_t pitch = bm.pitch;
    const ptrdiff_t channel = lcd ? 1 : lcdV ? pitch : 0;
    const ptrdiff_t step = lcd ? 3 : 1;
    const ptrdiff_t row = lcdV ? 3 * pitch : pitch;
    ChannelBlend channels{bm.buffer + r0 * row + c0 * step,
                          row,
                          step,
                          channel,
                          first,
                          job.rowStride,
                          job.depth,
                          static_cast<int>(r1 - r0),
                          static_cast<int>(c1 - c0),
                          {job.ink[0], job.ink[1], job.ink[2], job.ink[3]},
                          job.over};
    blend_channels(channels);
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
