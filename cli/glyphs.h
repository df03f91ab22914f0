// glyphwick-sheet's views of a face's inventory: --glyphs, every glyph in a
// grid drawn by the sheet module (sheet/glyph_grid.h) and written as PNG,
// and --coverage, the characters per Unicode block as JSON lines.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"

class FontRenderer;

namespace sheet_cli {

/// --glyphs: the grid PNG (and with --metrics a JSON line per cell on
/// `out`). Returns an ExitStatus.
int run_glyphs(const Options& options, std::FILE* out, std::FILE* err);

/// --coverage: one JSON line per Unicode block the face touches, then one
/// with the total. Returns an ExitStatus.
int run_coverage(const Options& options, std::FILE* out, std::FILE* err);

/// The characters of a UTF-8 line the face's character map lacks, in the
/// line's order (astral characters and joiners included).
std::vector<uint32_t> missing_characters(const FontRenderer& font, const std::string& line);

/// "columns 16, U+0000-U+00FF" for the PNG's text chunk; "" without
/// --glyphs.
std::string glyph_grid_words(const Options& options);

}  // namespace sheet_cli
