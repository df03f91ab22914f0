// Strike choice and scaling for faces without outlines.
#include "render/strike.h"

#include <algorithm>
#include <cstdlib>

// A scalable face that also carries embedded bitmaps gives false.
bool uses_strikes(FT_Face face) {
  return !FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0;
}

namespace {

// A strike's height in pixels: its ppem, or its height where the ppem is
// not given.
int64_t strike_pixels(const FT_Bitmap_Size& s) {
  // y_ppem is in 1/64 pixel, so adding 32 rounds to the nearest: 12.5 pixels is 800, and 832 >> 6
  // gives 13.
  const int64_t ppem = (static_cast<int64_t>(s.y_ppem) + 32) >> 6;
  return ppem > 0 ? ppem : s.height;
}

// v * num / den rounded to the nearest integer, halves away from zero.
int64_t scaled(int64_t v, int64_t num, int64_t den) {
  // Division truncates toward zero, so negatives are mirrored to round alike: 5 * 1 / 2 gives 3
  // and -5 * 1 / 2 gives -3. den must be positive.
  const int64_t p = v * num;
  return p >= 0 ? (2 * p + den) / (2 * den) : -((-2 * p + den) / (2 * den));
}

// One source pixel of a strike bitmap: its coverage, or its four BGRA bytes.
void read_source(const FT_Bitmap& bm, int64_t x, int64_t y, unsigned out[4]) {
  const unsigned char* row = bm.buffer + y * bm.pitch;
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
      // Eight pixels share a byte, the leftmost in the highest bit: x = 10 reads bit 5 of byte 1.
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
    // Halving 3 rows gives 2, and the second would cover source rows 2 to 4, so the end is cut to
    // 3. When growing, the range can be empty, and the outer max keeps one row; the columns work
    // the same way, so n below is never zero.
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
      // Half of n is added to round the mean: a sum of 510 over 4 pixels gives 128, not 127.
      // Colour bytes are premultiplied by alpha, so the channels can be averaged separately.
      for (int c = 0; c < channels; ++c) px[c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
    }
  }
}

}  // namespace

bool select_nearest_strike(FT_Face face, uint32_t pixels) {
  if (face->num_fixed_sizes <= 0 || face->available_sizes == nullptr) return false;
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    // Widened to signed 64 bits so that a strike smaller than pixels gives a negative difference
    // instead of wrapping.
    const int64_t d = std::llabs(strike_pixels(face->available_sizes[i]) - int64_t{pixels});
    const int64_t bd = std::llabs(strike_pixels(face->available_sizes[best]) - int64_t{pixels});
    // For 24 pixels, strikes of 16 and 32 are both 8 away and 32 wins; of two equal heights the
    // earlier stays.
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
  // The scale is pixels over the ppem of the face's current size, so select_nearest_strike has to
  // run before this. From a strike of 128 to 32 pixels, an advance of 8192 becomes 2048.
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
  // Advance and bearings are already set, so a blank glyph such as a space succeeds and still
  // moves the pen. width and rows are not written here and stay 0 in a fresh StrikeGlyph.
  if (bm.buffer == nullptr || bm.width == 0 || bm.rows == 0 || bm.pitch <= 0) return 0;
  // A one-pixel dot at a quarter of its size would round to 0 and vanish, so each side keeps at
  // least one pixel.
  info->width = static_cast<uint32_t>(std::max<int64_t>(1, scaled(bm.width, num, den)));
  info->rows = static_cast<uint32_t>(std::max<int64_t>(1, scaled(bm.rows, num, den)));
  scale_bitmap(bm, info->width, info->rows, num, den, colour ? 4 : 1, out);
  return 0;
}
