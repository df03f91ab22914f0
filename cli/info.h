// glyphwick-sheet --info: the facts of a font file as JSON lines, one
// object per face, on standard output.
#pragma once

#include <cstdio>
#include <string>

#include "cli/options.h"
#include "render/font_info.h"

namespace sheet_cli {

/// One face's facts as one JSON object on one line (no line end): file,
/// face index and count, format, names, glyph count, metrics in font units,
/// tables, kerning, colour, bitmap strikes, variation axes and instances.
/// A name the font does not give is null.
std::string font_info_json(const FontFaceInfo& info, const std::string& file);

/// Prints the facts of every face of options.font, or of options.face alone
/// when --face was given. Returns an ExitStatus.
int run_info(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace sheet_cli
