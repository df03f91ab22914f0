// What a RenderMode asks of FreeType, private to render/: the load flags of
// an outline glyph and the mode it is rendered in.
//
// The hinting target follows the anti-aliasing (FreeType hints for the
// pixels it is going to make: mono for 1-bit, LCD or LCD_V for subpixels),
// except for light hinting, whose target is the light one whatever the
// pixels. With no hinting the target still tells FreeType which box to
// report after loading. Every load keeps FT_LOAD_NO_BITMAP: an outline font's
// embedded bitmaps are never drawn in place of its outlines.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "render/text_types.h"

/// The flags FT_Load_Glyph takes for an outline glyph in `mode`; the default
/// mode gives FT_LOAD_NO_BITMAP alone, today's loading.
FT_Int32 outline_load_flags(const RenderMode& mode);
/// The mode FT_Render_Glyph takes in `mode`.
FT_Render_Mode outline_render_mode(const RenderMode& mode);
/// The box FreeType reports for a glyph loaded with `flags` (before it is
/// rendered), from its slot's bitmap fields, in whole image pixels: an LCD
/// target counts three subpixels a pixel across, LCD_V three rows a pixel.
void preset_box_pixels(FT_Int32 flags, const FT_Bitmap& bitmap, uint32_t* width, uint32_t* rows);

/// Copies the bitmap FreeType rendered in `antialias` into *out in the
/// layout the blend takes (render/glyph_draw.h), described by *kept (whose
/// buffer then points into *out): grey coverage as it is; 1-bit pixels as 0
/// or 255; an LCD bitmap with its width, an LCD_V one with its rows, counted
/// in whole pixels, and the three bytes of each pixel in the order R, G, B
/// (for kLcdBgr, FreeType's left-to-right subpixels reversed). False, with
/// nothing kept, for an empty bitmap or a layout the mode does not make.
/// Throws std::bad_alloc when *out cannot grow.
bool keep_mode_bitmap(const FT_Bitmap& bm, Antialias antialias, std::vector<unsigned char>* out,
                      FT_Bitmap* kept);
