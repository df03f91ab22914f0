// Outline preparation, one glyph at a time by glyph index: transform, load,
// embolden and render to coverage.
#include "render/glyph_raster.h"

#include FT_OUTLINE_H

#include <cstdlib>

namespace {

// tan(15 degrees) in 16.16: the shear of synthetic italic.
constexpr FT_Fixed kItalicShear = 17560;

}  // namespace

GlyphTransform glyph_transform(bool italic, float widthScale) {
  return GlyphTransform{static_cast<FT_Fixed>(widthScale * 65536.0f), italic ? kItalicShear : 0};
}

FT_Pos bold_strength(FT_Face face, float boldStrength) {
  // In 26.6 units: x_ppem x (strength x 0.64), single precision, in that
  // order; 2.8 % of the pixel size wider and higher with the default 2.8.
  return static_cast<FT_Pos>(static_cast<float>(face->size->metrics.x_ppem) *
                             (boldStrength * 0.64f));
}

// Glyph preparation: the face's transform carries the width scale and the
// italic shear (the shear leaves the advance alone), then the glyph is
// loaded as an outline, unrendered. Keyed by glyph index, so that shaped
// glyphs (which arrive as indices) take the same road as mapped characters.
// Non-zero means it failed to load; index 0 is the missing-glyph box, which
// loads like any other glyph.
FT_Error prepare_glyph(FT_Face face, FT_UInt glyph, bool italic, float widthScale,
                       FT_Int32 loadFlags) {
  const GlyphTransform t = glyph_transform(italic, widthScale);
  FT_Matrix matrix;
  matrix.xx = t.xx;
  matrix.xy = t.xy;
  matrix.yx = 0;
  matrix.yy = 0x10000;
  FT_Set_Transform(face, &matrix, nullptr);
  return FT_Load_Glyph(face, glyph, loadFlags);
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

void render_prepared_glyph(FT_Face face, FT_Render_Mode mode) {
  // The result is not needed: a glyph FreeType cannot render is left
  // without a pixel buffer, which blend_glyph_bitmap passes over.
  FT_Render_Glyph(face->glyph, mode);
}
