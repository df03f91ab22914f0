// Glyphs of a face without outlines, private to render/: which of its
// bitmap strikes stands for a size, and a glyph of that strike scaled to the
// size asked for. A bitmap-only or colour bitmap font has only the sizes of
// its strikes, so every size between them is drawn from the nearest one.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

/// True when the face has no outlines but bitmap strikes (a bitmap-only or
/// colour bitmap font): its glyphs come from the strike nearest the size.
bool uses_strikes(FT_Face face);

/// For a face that uses strikes: selects the strike whose height is nearest
/// `pixels` (the larger on a tie). False when the face has none.
bool select_nearest_strike(FT_Face face, uint32_t pixels);

/// A strike glyph scaled to the size asked for: its advance (26.6), its
/// bearings and size in whole pixels, and the layout of its bytes.
struct StrikeGlyph {
  FT_Pos advanceX = 0, advanceY = 0;
  int32_t left = 0, top = 0;
  uint32_t width = 0, rows = 0;
  unsigned char pixelMode = FT_PIXEL_MODE_GRAY;
};

/// Loads `glyph` from the face's selected strike and scales its bitmap to
/// `pixels` (nearest neighbour when growing, the mean of the covered
/// source pixels when shrinking), into `out`: 8-bit coverage (a 1-bit
/// bitmap as full coverage) or, for a colour glyph, premultiplied B, G, R,
/// A bytes (FT_PIXEL_MODE_BGRA). The advance (26.6) and bearings come
/// scaled too. Non-zero when the glyph does not load.
FT_Error load_strike_glyph(FT_Face face, FT_UInt glyph, uint32_t pixels, StrikeGlyph* info,
                           std::vector<unsigned char>* out);
