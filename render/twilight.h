// Whether a TrueType face's glyph programs can leave anything behind for
// the glyphs hinted after them, private to render/.
//
// Asking a face again for the pixel size it has reruns the font's size
// program before the next hinted glyph, which for a hinted text face costs
// as much as loading twenty glyphs; a line that sets its size again need
// not ask when nothing could have changed since the last request. With
// FreeType 2.12 and later a glyph program's writes to the control values
// and the storage area are undone when it ends, and it cannot define
// functions or instructions; what it can change for later glyphs is the
// twilight zone, which it reaches only through a zone pointer set to 0.
// So a face none of whose programs (font, size and every glyph's) sets a
// zone pointer hints every glyph the same whatever was hinted before.
//
// The scan reads the 'fpgm', 'prep', 'loca' and 'glyf' tables once: in
// place where the face reads from memory (as every face of this program
// does), else as copies through FreeType; anything it cannot read or parse
// counts as "may change". It costs a read of the whole 'glyf' table (0.5 MB
// for DejaVu Sans, 3.5 MB for a CJK face), so it is made only when a request
// it could spare is about to be made (GlyphCache::request_size_again).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

/// True when the face is hinted TrueType bytecode whose tables parse, no
/// program of it can set a zone pointer (SZP0, SZP1, SZP2, SZPS) and the
/// hinting library undoes a glyph program's other writes; false otherwise.
bool glyph_programs_leave_no_state(FT_Face face);
