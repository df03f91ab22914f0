// One outline glyph at a time, private to render/: the FreeType side of
// measuring and drawing, from the style's transform to the rendered
// coverage. Every glyph is named by its glyph index, whether it comes from
// the character map (plain text) or from the shaper (shaped text), so both
// roads load, embolden and render a glyph the same way; the glyph cache
// (render/glyph_cache.h), which both roads read, makes each glyph here once
// per size and style. Faces without outlines draw from their strikes
// instead (render/strike.h); the bitmaps reach the image through
// render/glyph_draw.h.
//
// The results sit in the face's glyph slot (face->glyph) until the next
// load. Coordinates are whole image pixels.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

#include "render/text_types.h"

/// The synthetic style a glyph is drawn in.
struct GlyphStyle {
  bool italic;         ///< a 15 degree shear that leaves the advance alone
  float widthScale;    ///< horizontal factor of the outline and its advance
  bool bold;           ///< outline emboldening, when rasterised
  float boldStrength;  ///< emboldening in percent of the pixel size
  /// For a face without outlines: the pixel size asked for, to which the
  /// selected strike's bitmaps are scaled; 0 for outlines.
  uint32_t strikePixels = 0;
  /// The hinting and anti-aliasing of outlines (strikes draw as they are).
  RenderMode mode{};
};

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

/// Sets the style's transform and loads `glyph` as an outline, unrendered,
/// with `loadFlags` (render/mode_flags.h); the slot then holds its advance
/// and the box rendering would give. Non-zero when it failed to load (index
/// 0, the missing-glyph box, loads).
FT_Error prepare_glyph(FT_Face face, FT_UInt glyph, bool italic, float widthScale,
                       FT_Int32 loadFlags);

/// On the glyph prepare_glyph loaded: the outline emboldened when the
/// style is bold, as render_prepared_glyph rasterises it.
void embolden_prepared_glyph(FT_Face face, const GlyphStyle& style);

/// No fewer bytes than the coverage render_prepared_glyph would make of the
/// slot's glyph as it stands: its outline's control box rounded out to
/// whole pixels, with a pixel to spare on every side (a slot that holds no
/// outline: its bitmap as it is). Known without rasterising.
uint64_t coverage_bytes_bound(FT_Face face);

/// The slot's outline rendered in `mode` into the slot's bitmap (256-level
/// coverage with FT_RENDER_MODE_NORMAL). A glyph that does not render keeps
/// its box, without a buffer.
void render_prepared_glyph(FT_Face face, FT_Render_Mode mode);
