// The command line of both programs, glyphwick and glyphwick-sheet: one table
// of every option, saying which program takes it, how it is spelt (with
// the aliases users know from HarfBuzz's hb-view), its help line and what it
// sets; one parser over the table; and the readers of sizes and face numbers
// that the table's options and the window's size field share.
//
// Adding an option is one row of the table in command_line.cc (and the
// field it sets in Options): the parser and --help read it from there, the
// bash completion reads --help, and a test holds each manual page to it.
//
// Parsing is a plain function that prints nothing and reads no file, so
// that tests call it directly. What one program asks of its options taken
// together (which operands, which options exclude each other) is that
// program's own check on the result.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/size_range.h"

namespace cmdline {

/// The programs, as bits: an option belongs to one or both.
enum Program : unsigned {
  kSheetProgram = 1u << 0,   ///< glyphwick-sheet
  kWindowProgram = 1u << 1,  ///< glyphwick
};

/// The largest face number either program takes (a collection's face
/// index is 16 bits in the font's own header).
constexpr long kMaxFace = 0xFFFF;

/// The exit status of a usage error, in both programs.
constexpr int kExitUsage = 2;

/// Every option, in the order --help lists them.
enum class Opt {
  kOutput, kText, kFile, kSize, kSizes, kNoLabels, kBold, kItalic, kFace, kInfo, kMetrics,
  kShape, kFeatures, kScript, kLanguage, kDirection, kVariations, kInstance,
  kHinting, kAntialias, kForeground, kBackground, kGlyphs, kColumns, kRange, kGlyphOrder, kCoverage, kCompare,
  kCompareFace, kCompareVariations, kCompareInstance, kDiffOnly, kTolerance, kHelp, kVersion
};

/// Every value an option of either program sets.
struct Options {
  std::string font;  ///< the operand, for the program to fill in
  std::string output;
  bool output_given = false;
  enum class TextFrom { kStdin, kArgument, kFile } text_from = TextFrom::kStdin;
  std::string text;  ///< -t: the text itself; -f: the file name
  std::vector<int> sizes{40};
  bool sizes_given = false;  ///< --sizes: a waterfall, even of one size
  bool bold = false;
  bool italic = false;
  long face = 0;
  bool face_given = false;  ///< --face: only that face, for --info
  bool metrics = false;
  bool labels = true;  ///< a waterfall's sizes at the left; --no-labels
  bool info = false;   ///< --info: the font's facts as JSON, no picture
  /// OpenType shaping; any of features, script, language and direction
  /// turns it on too.
  bool shape = false;
  std::string features;    ///< --features: kern,-liga,ss01,+smcp
  std::string script;      ///< --script: ISO 15924 (Latn, Arab)
  std::string language;    ///< --language: BCP 47 (en, ar)
  std::string direction;   ///< --direction: ltr, rtl, ttb or btt
  std::string variations;  ///< --variations: wght=700,wdth=80
  std::string instance;    ///< --instance: a named instance of a variable font
  /// The way of rendering and the colours as given ("" when not given);
  /// the program checks the names and colour words.
  std::string hinting;     ///< --hinting: full, light, auto or none
  std::string antialias;   ///< --antialias: gray, mono, lcd, lcd-bgr or lcd-v
  std::string foreground;  ///< --foreground: RRGGBB or RRGGBBAA
  std::string background;  ///< --background: RRGGBB or RRGGBBAA
  bool glyphs = false;     ///< --glyphs: the face's glyphs in a grid, not a text
  unsigned columns = 16;   ///< --columns: cells per row of the grid
  bool by_index = false;   ///< --glyph-order index: every glyph by index
  bool ranged = false;     ///< --range: only the characters first..last
  unsigned range_first = 0, range_last = 0x10FFFF;
  bool coverage = false;   ///< --coverage: the characters per Unicode block as JSON
  /// --compare: a second font (B), each line drawn with it under the first
  /// (A) and compared with it pixel for pixel.
  std::string compare;
  long compare_face = 0;           ///< --compare-face: B's face
  std::string compare_variations;  ///< --compare-variations: B's axis settings
  std::string compare_instance;    ///< --compare-instance: B's named instance
  bool diff_only = false;          ///< --diff-only: the marked lines alone
  long tolerance = 0;              ///< --tolerance: changed pixels a line may have
};

/// One reading of a command line.
struct Parsed {
  Options options;
  bool help = false;     ///< --help was given
  bool version = false;  ///< --version was given
  std::string error;     ///< the first error, one line without the program name; "" for none
  std::vector<std::string> operands;  ///< in order, "--" left out
  /// Each option given, with its name as the messages show it ("-s",
  /// "--size"; an alias as typed), in order.
  std::vector<std::pair<Opt, std::string>> given;
};

/// Reads argv[1..argc-1] in the GNU manner for `program`'s options only:
/// options and operands in any order, short options bundled (-bi) or with
/// an attached value (-s40), long options with "=" or a separate value and
/// by any unambiguous prefix (a prefix of one option and its alias is that
/// option), "--" ends the options. Only the first error is kept.
Parsed parse(Program program, int argc, const char* const* argv);

/// The option lines of `program`'s --help, in groups under their headings.
std::string option_help(Program program);

/// "PROGRAM (Glyphwick) VERSION\n", as --version prints it.
std::string version_text(const char* program);

/// Parses a size as the window's field takes it: a decimal number truncated
/// toward zero (40.9 is 40), within kMinSheetSize..kMaxSheetSize. False
/// otherwise.
bool parse_size(const std::string& text, int* size);

/// "12,16,24,36": one or more sizes as parse_size takes them.
bool parse_size_list(const std::string& text, std::vector<int>* sizes);

/// The most cells a row of the glyph grid takes.
constexpr unsigned kMaxColumns = 4096;

/// "U+0000-U+00FF", "0-FF" or one character "U+0041": hexadecimal code
/// points within U+0000..U+10FFFF, the first not past the last. False
/// otherwise.
bool parse_code_range(const std::string& text, unsigned* first, unsigned* last);

/// A face number: decimal, 0 to kMaxFace. False otherwise.
bool parse_face(const std::string& text, long* face);

}  // namespace cmdline
