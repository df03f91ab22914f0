// The command line of glyphwick-sheet: parsing into Options, the help and
// version texts, and the exit statuses the program documents.
//
// Parsing is a plain function so that tests call it directly; it prints
// nothing and reads no file.
#pragma once

#include <string>
#include <vector>

namespace sheet_cli {

/// Exit statuses, one per kind of failure, as --help lists them.
enum ExitStatus {
  kExitOk = 0,
  kExitUsage = 2,        ///< bad options or arguments
  kExitFont = 3,         ///< font file unreadable, not a font, no such face, or a glyph that does not load
  kExitNothing = 4,      ///< empty text, or a line that cannot be measured
  kExitOutput = 5,       ///< the output file (or the --metrics lines) cannot be written
  kExitTextInput = 6,    ///< the text file or standard input cannot be read, or holds a zero byte
  kExitNoMemory = 7,     ///< a line image or the picture cannot be allocated
  kExitTooLarge = 8,     ///< a line, or the whole picture, would pass the memory budget
};

/// The sizes the window's size field offers; the same range applies here.
constexpr int kMinSize = 8;
constexpr int kMaxSize = 100;

struct Options {
  std::string font;
  std::string output;
  enum class TextFrom { kStdin, kArgument, kFile } text_from = TextFrom::kStdin;
  std::string text;       ///< -t: the text itself; -f: the file name
  std::vector<int> sizes{40};
  bool sizes_given = false;  ///< --sizes: a waterfall, even of one size
  bool bold = false;
  bool italic = false;
  long face = 0;
  bool face_given = false;   ///< --face: only that face, for --info
  bool metrics = false;
  bool labels = true;        ///< a waterfall's sizes at the left; --no-labels
  bool info = false;         ///< --info: the font's facts as JSON, no picture
  /// OpenType shaping; any of features, script, language and direction
  /// turns it on too.
  bool shape = false;
  std::string features;    ///< --features: kern,-liga,ss01,+smcp
  std::string script;      ///< --script: ISO 15924 (Latn, Arab)
  std::string language;    ///< --language: BCP 47 (en, ar)
  std::string direction;   ///< --direction: ltr, rtl, ttb or btt
  std::string variations;  ///< --variations: wght=700,wdth=80
  std::string instance;    ///< --instance: a named instance of a variable font
};

struct ParseResult {
  enum class Action { kRun, kHelp, kVersion, kUsageError } action = Action::kRun;
  Options options;
  std::string error;  ///< for kUsageError: one line, without the program name
};

/// Reads argv[1..argc-1] in the GNU manner: options and the font name in any
/// order, short options bundled (-bi) or with an attached value (-s40), long
/// options with "=" or a separate value, "--" ends the options. --help and
/// --version win over everything else that follows or precedes them. -s and
/// --sizes exclude each other; --info takes only the font and --face.
ParseResult parse_options(int argc, const char* const* argv);

/// Parses a size as the window's field takes it: a decimal number truncated
/// toward zero (40.9 is 40), within kMinSize..kMaxSize. False otherwise.
bool parse_size(const std::string& text, int* size);

/// "12,16,24,36": one or more sizes as parse_size takes them.
bool parse_size_list(const std::string& text, std::vector<int>* sizes);

extern const char kProgramName[];
extern const char kVersion[];

std::string help_text();
std::string version_text();

}  // namespace sheet_cli
