/*
 * Turns the command line into a ParseResult and supplies the help and version texts. The shared
 * cmdline::parse reads the arguments; the results then pass through rendering_error,
 * combination_error and the operand checks, and the first error found ends the chain. Only a run
 * that passes them all gets its font path filled in. Nothing is printed here: the caller acts on
 * the returned action and error text.
 */
#include "cli/options.h"

#include "cli/render_options.h"

#include <utility>
#include <vector>

namespace sheet_cli {

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what lets other files link to this one.
const char kProgramName[] = "glyphwick-sheet";

namespace {

using cmdline::Opt;

// What the options given together say against each other, or "" when they
// agree. `given` holds each option's id and name as typed, in order.
std::string combination_error(const cmdline::Parsed& parsed) {
  const std::string* size = nullptr;
  const std::string* sizes = nullptr;
  const std::string* metrics = nullptr;
  const std::string* text = nullptr;     // -t or -f
  const std::string* grid_only = nullptr;  // --columns or --range
  const std::string* labels = nullptr;
  bool info = false, coverage = false, glyphs = false;
  const std::string* drawing = nullptr;  // the first option that makes a picture
  const std::string* compare_only = nullptr;  // the first option of a comparison but --compare
  // Each pointer keeps the first name seen for its group, so messages repeat the option as the
  // user typed it. One option may fall into several groups: --columns sets both grid_only and
  // drawing.
  for (const auto& g : parsed.given) {
    switch (g.first) {
      case Opt::kCompareFace: case Opt::kCompareVariations: case Opt::kCompareInstance:
      case Opt::kDiffOnly: case Opt::kTolerance:
        compare_only = compare_only ? compare_only : &g.second;
        drawing = drawing ? drawing : &g.second;
        break;
      // The two size options stay out of drawing because they have pointers of their own, which
      // the checks below test separately.
      case Opt::kSize: size = size ? size : &g.second; break;
      case Opt::kSizes: sizes = sizes ? sizes : &g.second; break;
      case Opt::kInfo: info = true; break;
      case Opt::kCoverage: coverage = true; break;
      case Opt::kGlyphs:
        glyphs = true;
        drawing = drawing ? drawing : &g.second;
        break;
      case Opt::kColumns: case Opt::kRange: case Opt::kGlyphOrder:
        grid_only = grid_only ? grid_only : &g.second;
        drawing = drawing ? drawing : &g.second;
        break;
      case Opt::kText: case Opt::kFile:
        text = text ? text : &g.second;
        drawing = drawing ? drawing : &g.second;
        break;
      case Opt::kNoLabels:
        labels = labels ? labels : &g.second;
        drawing = drawing ? drawing : &g.second;
        break;
      // These go with --info and --coverage as well, so they must not count as drawing.
      case Opt::kFace: case Opt::kHelp: case Opt::kVersion: break;
      case Opt::kMetrics:
        metrics = metrics ? metrics : &g.second;
        drawing = drawing ? drawing : &g.second;
        break;
      // An option without a case of its own counts as making a picture, so a new one is refused
      // with --info and --coverage unless it is listed above.
      default: drawing = drawing ? drawing : &g.second; break;
    }
  }
  // A drawing option is named ahead of a size, whatever their order: --info -s 40 -t abc complains
  // about -t.
  if (info && (drawing || size || sizes)) {
    const std::string& first = drawing ? *drawing : size ? *size : *sizes;
    return "--info prints the font's facts and makes no picture: it takes no " + first;
  }
  // The pair --info --coverage passes the check above, since neither counts as drawing, and is
  // refused here with --info as the named option.
  if (coverage && (info || drawing || size || sizes)) {
    const std::string& first = drawing ? *drawing : size ? *size : sizes ? *sizes : "--info";
    return "--coverage counts the font's characters and makes no picture: it takes no " + first;
  }
  // This comes after the --info and --coverage checks, so --info --columns 8 is told that --info
  // takes no --columns and is not advised to add --glyphs.
  if (grid_only && !glyphs) return *grid_only + " arranges the glyph grid: give --glyphs too";
  if (glyphs && (text || sizes || labels)) {
    const std::string& first = text ? *text : sizes ? *sizes : *labels;
    return "--glyphs draws the font's glyphs at one size, not a text: it takes no " + first;
  }
  if (compare_only && parsed.options.compare.empty()) {
    return *compare_only + " belongs to a comparison: give --compare FONT with it";
  }
  if (glyphs && !parsed.options.compare.empty()) {
    return "--glyphs draws one font's grid: it takes no --compare";
  }
  if (size && sizes) {
    return "give either " + *size + " for one size or " + *sizes +
           " for a waterfall of several, not both";
  }
  // The metrics lines and the PNG would otherwise be mixed in one stream.
  if (metrics && to_standard_output(parsed.options)) {
    return *metrics + " prints on standard output, where -o - would write the PNG: name a file "
           "for the PNG";
  }
  return "";
}

}  // namespace

// --help and --version first, then the first error, then the operands.
ParseResult parse_options(int argc, const char* const* argv) {
  cmdline::Parsed parsed = cmdline::parse(cmdline::kSheetProgram, argc, argv);
  ParseResult r;
  // Copied before any check, so the options are also filled in for help, version and usage errors;
  // the font path is not.
  r.options = parsed.options;
  if (parsed.help) {
    r.action = ParseResult::Action::kHelp;
    return r;
  }
  if (parsed.version) {
    r.action = ParseResult::Action::kVersion;
    return r;
  }
  std::string error = parsed.error;
  // The later checks run only while no error has been found, so a malformed value is reported
  // before a conflict between options, and a conflict before a missing font.
  if (error.empty()) error = rendering_error(parsed);
  if (error.empty()) error = combination_error(parsed);
  if (error.empty()) {
    const std::vector<std::string>& operands = parsed.operands;
    if (operands.empty()) {
      error = "missing font file operand";
    } else if (operands.size() > 1) {
      // operands[0] is the font, so the second operand is the first one too many.
      error = "extra operand '" + operands[1] + "'";
    } else if (!r.options.info && !r.options.coverage &&
               (!r.options.output_given || r.options.output.empty())) {
      error = "missing output file (-o OUT.png)";
    }
  }
  if (!error.empty()) {
    r.action = ParseResult::Action::kUsageError;
    r.error = error;
    return r;
  }
  // The checks above leave exactly one operand, so the index is valid.
  r.options.font = parsed.operands[0];
  return r;
}

std::string help_text() {
  std::string t;
  t += "Usage: glyphwick-sheet FONT -o OUT.png [OPTION]...\n";
  t += "  or:  glyphwick-sheet FONT --compare=FONT_B -o DIFF.png [OPTION]...\n";
  t += "  or:  glyphwick-sheet FONT --info [--face=N]\n";
  t += "  or:  glyphwick-sheet FONT --glyphs -o GRID.png [--columns=N] [--range=RANGE]\n";
  t += "  or:  glyphwick-sheet FONT --coverage [--face=N]\n";
  t += "Render text with FONT into the sheet that Glyphwick's window shows, and\n";
  t += "write it as an 8-bit RGBA PNG file.\n";
  t += "\n";
  t += "The text comes from -t, from -f, or else from standard input; each line\n";
  t += "becomes one framed line image, empty lines are left out.\n";
  t += "\n";
  // The option list comes from the shared table, so a new option is described there and not in
  // this text.
  t += cmdline::option_help(cmdline::kSheetProgram);
  t += "\n";
  t += "The PNG's text chunks record the font file, face, family, style, size,\n";
  t += "bold, italic, the shaping and variation settings, the hinting,\n";
  t += "anti-aliasing and colours given, whether a waterfall is labelled, and the\n";
  t += "text, so that the sheet can be made again.\n";
  t += "\n";
  // This list is written by hand and has to be kept in step with ExitStatus in cli/options.h,
  // number by number.
  t += "Exit status:\n";
  t += "  0  the sheet was written (or the --info or --coverage lines); in a\n";
  t += "     comparison, no line differs by more than --tolerance pixels\n";
  t += "  1  with --compare only: written, and some line differs\n";
  t += "  2  bad options or arguments, a malformed feature list, a script or\n";
  t += "     language tag that does not exist, or an axis, axis value or\n";
  t += "     instance the font does not have\n";
  t += "  3  the font file (or --compare's, named in the message) cannot be\n";
  t += "     read, is not a font, has no such face, or holds a glyph of the text\n";
  t += "     that does not load (a broken font)\n";
  t += "  4  nothing to render: empty text, no line that shows anything, or no\n";
  t += "     glyph in the grid (--glyphs)\n";
  t += "  5  the output file cannot be written (an old one is left untouched),\n";
  t += "     or is a folder, or standard output cannot take the PNG (-o -),\n";
  t += "     or the --metrics, --info or --coverage lines cannot be written\n";
  t += "  6  the text file or standard input cannot be read, or holds a zero byte\n";
  t += "  7  not enough memory for the picture\n";
  t += "  8  too large: a line, or the whole picture with every size, would need\n";
  t += "     more than the 1 GiB memory budget of a Render\n";
  return t;
}

std::string version_text() { return cmdline::version_text(kProgramName); }

}  // namespace sheet_cli
