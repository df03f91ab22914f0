// A look at the bytes of a font file before FreeType sees them: the file
// kinds known by their first bytes, and whether an OpenType face (or a
// collection's) has its whole table directory and the tables its glyphs
// are drawn from. FreeType opens a face whose tables lie past the end of
// the file, or that lacks its outlines, and every glyph then comes out
// empty; such files are told apart here instead.
#pragma once

#include <cstddef>

namespace font_check {

/// What the look found.
enum class Verdict {
  kSound,     ///< an OpenType face with what it needs, or a kind left to FreeType
  kCutShort,  ///< a header, the table directory or a table ends past the file's end
  kDamaged,   ///< no table of outlines or bitmaps to draw glyphs from, or none at all
};

/// The bytes a look at the file's start needs.
constexpr size_t kHeadBytes = 16;

/// True when the first bytes (`n` of them, at most kHeadBytes read) start a
/// kind of font file FreeType reads: OpenType and TrueType, collections,
/// WOFF and WOFF2, Type 1, CFF, BDF, PCF (compressed too), Windows FNT and
/// FON, PFR.
bool known_signature(const unsigned char* head, size_t n);

/// True when the bytes start an OpenType face, a collection or a WOFF file:
/// the kinds check_face looks into.
bool opentype_kind(const unsigned char* data, size_t size);

/// The face `face` (0-based; a negative one is taken as 0) of the bytes.
/// For a collection, a face past its count is kSound here: FreeType says
/// there is no such face. Files of kinds not looked into are kSound.
Verdict check_face(const unsigned char* data, size_t size, long face);

}  // namespace font_check
