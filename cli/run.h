// One run of glyphwick-sheet once its options are parsed: read the font and
// the text, compose one sheet per size with the window's own composition,
// stack them, report metrics and write the PNG.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "render/font_file.h"
#include "render/text_types.h"

class FontRenderer;
class RgbImage;

namespace sheet_cli {

/// What the run learnt about one line image of one size.
struct LineReport {
  int size = 0;
  int line = 0;          ///< 1-based number of the line in the text, empty lines counted
  std::string text;      ///< the line as UTF-8
  TextRect measured{0, 0, 0, 0};
  bool rendered_ok = false;
  TextRect rendered{0, 0, 0, 0};
  unsigned left = 0;     ///< column of the line image's left edge in the written picture
  unsigned top = 0;      ///< row of the line image's top in the written picture
  unsigned width = 0;    ///< line image size
  unsigned height = 0;
  uint32_t missing = 0;  ///< characters the font has no glyph for
  std::vector<ShapedGlyph> glyphs;  ///< as the line is set, in visual order
  std::vector<uint32_t> missing_characters;  ///< the characters the font's map lacks
  /// The request's way of rendering and colours as JSON fields, each with
  /// its leading comma (cli/render_options.h, rendering_json).
  std::string rendering;
};

/// One JSON object on one line (no line end) for --metrics.
std::string metrics_json(const LineReport& report);

/// Escapes a UTF-8 text as a JSON string, quotes included.
std::string json_string(const std::string& text);

/// One warning per feature tag of `tags` that `who` ("the font") lacks,
/// each once with how often it was given, at most 20 of them.
void warn_absent_features(const std::vector<std::string>& tags, const std::string& who,
                          std::FILE* err);

/// "glyphwick-sheet: TEXT" on its own line.
void message(std::FILE* err, const std::string& text);

/// Opens a font file mapped (see open_font_file); false, with the reason
/// told on `err`, when it is refused. A file shortened while mapped ends
/// the process with kExitFont and says so.
bool read_font(const std::string& path, FontFile* file, std::FILE* err);

/// A value of an option as messages quote it: its first 40 bytes (whole
/// characters) and its length when it is longer.
std::string quoted_value(const std::string& value);

/// A font file's name as messages quote it.
std::string quoted_font(const std::string& path);

/// The font file opened as the renderer's face for a run. kExitOk, or
/// kExitFont with the reason told.
int open_run_font(const Options& options, std::FILE* err, std::unique_ptr<FontRenderer>* font);

/// The picture as a PNG, to the output file or standard output, its text
/// chunks recording the options and `text`. kExitOk, or kExitOutput with
/// the reason told.
int write_picture(const Options& options, const FontRenderer& font, const std::string& text,
                  const RgbImage& picture, std::FILE* out, std::FILE* err);

/// Runs with the given streams: `in` gives the text when neither -t nor -f
/// was used, `out` receives --metrics (or --info), `err` the messages.
/// Returns an ExitStatus.
int run(const Options& options, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace sheet_cli
