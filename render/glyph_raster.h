// One glyph at a time, private to render/: the FreeType side of measuring
// and drawing. Every glyph is named by its glyph index, whether it comes
// from the character map (plain text) or from the shaper (shaped text), so
// both roads load, embolden, render and blend a glyph the same way; the
// glyph cache (render/glyph_cache.h), which both roads read, makes each
// glyph here once per size and style.
//
// The results sit in the face's glyph slot (face->glyph) until the next
// load. Coordinates are whole image pixels.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

#include "render/glyph_blend.h"

class RgbImage;

/// The synthetic style a glyph is drawn in.
struct GlyphStyle {
  bool italic;         ///< a 15 degree shear that leaves the advance alone
  float widthScale;    ///< horizontal factor of the outline and its advance
  bool bold;           ///< outline emboldening, when rasterised
  float boldStrength;  ///< emboldening in percent of the pixel size
  /// For a face without outlines: the pixel size asked for, to which the
  /// selected strike's bitmaps are scaled; 0 for outlines.
  uint32_t strikePixels = 0;
};

/// True when the face has no outlines but bitmap strikes (a bitmap-only or
/// colour bitmap font): its glyphs come from the strike nearest the size.
bool uses_strikes(FT_Face face);

/// For a face that uses strikes: selects the strike whose height is nearest
/// `pixels` (the larger on a tie). False when the face has none.
bool select_nearest_strike(FT_Face face, uint32_t pixels);

/// Loads `glyph` from the face's selected strike and scales its bitmap to
/// `pixels` (nearest neighbour when growing, the mean of the covered
/// source pixels when shrinking), into `out`: 8-bit coverage (a 1-bit
/// bitmap as full coverage) or, for a colour glyph, premultiplied B, G, R,
/// A bytes (FT_PIXEL_MODE_BGRA). The advance (26.6) and bearings come
/// scaled too. Non-zero when the glyph does not load.
struct StrikeGlyph {
  FT_Pos advanceX = 0, advanceY = 0;
  int32_t left = 0, top = 0;
  uint32_t width = 0, rows = 0;
  unsigned char pixelMode = FT_PIXEL_MODE_GRAY;
};
FT_Error load_strike_glyph(FT_Face face, FT_UInt glyph, uint32_t pixels, StrikeGlyph* info,
                           std::vector<unsigned char>* out);

/// The varying terms of a style's transform, 16.16: the horizontal scale
/// and the italic shear.
struct GlyphTransform {
  FT_Fixed xx;
  FT_Fixed xy;
};

/// The transform that prepare_glyph sets for the style.
GlyphTransform glyph_transform(bool italic, float widthScale);

/// The emboldening, 26.6, that embolden_prepared_glyph applies in a bold
/// style at the face's current size.
FT_Pos bold_strength(FT_Face face, float boldStrength);

/// Sets the style's transform and loads `glyph` as an outline, unrendered;
/// the slot then holds its advance and the box rendering would give.
/// Non-zero when it failed to load (index 0, the missing-glyph box, loads).
FT_Error prepare_glyph(FT_Face face, FT_UInt glyph, bool italic, float widthScale);

/// On the glyph prepare_glyph loaded: the outline emboldened when the
/// style is bold, as render_prepared_glyph rasterises it.
void embolden_prepared_glyph(FT_Face face, const GlyphStyle& style);

/// No fewer bytes than the coverage render_prepared_glyph would make of the
/// slot's glyph as it stands: its outline's control box rounded out to
/// whole pixels, with a pixel to spare on every side (a slot that holds no
/// outline: its bitmap as it is). Known without rasterising.
uint64_t coverage_bytes_bound(FT_Face face);

/// 256-level coverage of the slot's outline in the slot's bitmap. A glyph
/// that does not render keeps its box, without a buffer.
void render_prepared_glyph(FT_Face face);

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
