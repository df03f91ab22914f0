// What a face holds, for views of its glyphs: the count, the character map
// plain lines are set by, glyph names, and plain lines of glyph indices.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "render/FontRenderer.h"

uint32_t FontRenderer::glyphCount() const {
  if (face_ == nullptr || face_->num_glyphs <= 0) return 0;
  return static_cast<uint32_t>(face_->num_glyphs);
}

bool FontRenderer::characterMap(std::vector<CharGlyph>* map) const {
  map->clear();
  // The map FreeType chose when it opened the face (a Unicode one where
  // there is one) is the one every plain line is set by.
  if (face_ == nullptr || face_->charmap == nullptr) return false;
  // For an sfnt font without a 'cmap' table FreeType makes up a Unicode map
  // from the glyph names, which has no cmap format: the font itself maps no
  // character, and says so.
  if (FT_IS_SFNT(face_) && FT_Get_CMap_Format(face_->charmap) < 0) return false;
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face_, &glyph);
  while (glyph != 0) {
    map->push_back(CharGlyph{static_cast<uint32_t>(code), glyph});
    code = FT_Get_Next_Char(face_, code, &glyph);
  }
  return true;
}

uint32_t FontRenderer::glyphOf(uint32_t code) const {
  if (face_ == nullptr) return 0;
  return FT_Get_Char_Index(face_, code);
}

std::string FontRenderer::glyphName(uint32_t glyph) const {
  if (face_ == nullptr || !FT_HAS_GLYPH_NAMES(face_) || glyph >= glyphCount()) return "";
  char name[128];
  if (FT_Get_Glyph_Name(face_, glyph, name, sizeof name) != 0) return "";
  return name;
}

void FontRenderer::setGlyphIndices(bool on) {
  if (glyphIndices_ == on) return;
  glyphIndices_ = on;
  ++settingsSerial_;  // the kept plain line was walked the other way
}

bool FontRenderer::glyphFacts(uint32_t glyph, GlyphFacts* facts) {
  *facts = GlyphFacts();
  if (face_ == nullptr || glyph >= glyphCount()) return false;
  if (FT_IS_SCALABLE(face_) &&
      FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
    const FT_Glyph_Metrics& m = face_->glyph->metrics;
    facts->units_per_em = face_->units_per_EM;
    facts->advance = static_cast<int32_t>(m.horiAdvance);
    facts->left_bearing = static_cast<int32_t>(m.horiBearingX);
    facts->x_min = static_cast<int32_t>(m.horiBearingX);
    facts->x_max = static_cast<int32_t>(m.horiBearingX + m.width);
    facts->y_max = static_cast<int32_t>(m.horiBearingY);
    facts->y_min = static_cast<int32_t>(m.horiBearingY - m.height);
    facts->right_bearing = facts->advance - facts->x_max;
  }
  // The size the lines are drawn at, then the glyph as they load it.
  settle_face();
  if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT) != 0 ||
      FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    requestedPixels_ = 0;
    return facts->units_per_em != 0;
  }
  // The glyph's program may have left hinting state in the face that a
  // later glyph would see: the next line asks for its size afresh.
  requestedPixels_ = 0;
  const FT_GlyphSlot slot = face_->glyph;
  facts->advance_px = static_cast<int32_t>(slot->advance.x);
  facts->box_px = TextRect{slot->bitmap_left, slot->bitmap_top,
                           static_cast<int32_t>(slot->bitmap.width),
                           static_cast<int32_t>(slot->bitmap.rows)};
  return true;
}

int32_t FontRenderer::legacyKerning(uint32_t left, uint32_t right) const {
  if (face_ == nullptr || !FT_HAS_KERNING(face_)) return 0;
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
  return static_cast<int32_t>(k.x);
}
