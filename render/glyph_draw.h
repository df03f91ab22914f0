// A rendered glyph bitmap onto an image, private to render/: whether a line
// may be drawn into the image at all, the clip of each bitmap to the image
// and the blend its pixel layout takes (render/glyph_blend.h).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

#include "render/glyph_blend.h"

class RgbImage;

/// The first pixel byte of *image when text may be drawn into it at (x, y),
/// else null: a null image, depth 2, a zero side, a corner beyond the image
/// or no pixel buffer.
unsigned char* drawable_pixels(RgbImage** image, int32_t x, int32_t y);

/// Blends the 8-bit coverage of `bm`, its top-left at (left, top), into the
/// w x h image at `pixels`, clipped to the image; `job` brings the depth,
/// row stride and ink. A BGRA bitmap (a colour glyph) is laid over the
/// pixels in its own colours instead, the ink ignored. Other pixel modes
/// and depths are left out.
void blend_glyph_bitmap(const FT_Bitmap& bm, int64_t left, int64_t top, CoverageBlend job,
                        unsigned char* pixels, uint32_t w, uint32_t h);
