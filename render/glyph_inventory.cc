// What a face holds, for views of its glyphs: the count, the character map
// plain lines are set by, glyph names, and plain lines of glyph indices.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "render/FontRenderer.h"

uint32_t FontRenderer::glyphCount() const {
  if (face == nullptr || face->num_glyphs <= 0) return 0;
  return static_cast<uint32_t>(face->num_glyphs);
}

bool FontRenderer::characterMap(std::vector<CharGlyph>* map) const {
  map->clear();
  // The map FreeType chose when it opened the face (a Unicode one where
  // there is one) is the one every plain line is set by.
  if (face == nullptr || face->charmap == nullptr) return false;
  // For an sfnt font without a 'cmap' table FreeType makes up a Unicode map
  // from the glyph names, which has no cmap format: the font itself maps no
  // character, and says so.
  if (FT_IS_SFNT(face) && FT_Get_CMap_Format(face->charmap) < 0) return false;
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face, &glyph);
  while (glyph != 0) {
    map->push_back(CharGlyph{static_cast<uint32_t>(code), glyph});
    code = FT_Get_Next_Char(face, code, &glyph);
  }
  return true;
}

uint32_t FontRenderer::glyphOf(uint32_t code) const {
  if (face == nullptr) return 0;
  return FT_Get_Char_Index(face, code);
}

std::string FontRenderer::glyphName(uint32_t glyph) const {
  if (face == nullptr || !FT_HAS_GLYPH_NAMES(face) || glyph >= glyphCount()) return "";
  char name[128];
  if (FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) return "";
  return name;
}

void FontRenderer::setGlyphIndices(bool on) {
  if (glyphIndices_ == on) return;
  glyphIndices_ = on;
  ++settingsSerial_;  // the kept plain line was walked the other way
}
