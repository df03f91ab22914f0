// The command line of glyphwick-sheet: its options (read through the table
// both programs share, options/command_line.h) checked together into
// Options, the help and version texts, and the exit statuses the program
// documents.
//
// Parsing is a plain function so that tests call it directly; it prints
// nothing and reads no file.
#pragma once

#include <string>

#include "options/command_line.h"

namespace sheet_cli {

/// Exit statuses, one per kind of failure, as --help lists them.
enum ExitStatus {
  kExitOk = 0,
  kExitDiffers = 1,      ///< --compare only: some line differs by more than --tolerance pixels
  kExitUsage = cmdline::kExitUsage,  ///< bad options or arguments
  kExitFont = 3,         ///< font file unreadable, not a font, no such face, or a glyph that does not load
  kExitNothing = 4,      ///< empty text, or a line that cannot be measured
  kExitOutput = 5,       ///< the output file (or the --metrics lines) cannot be written
  kExitTextInput = 6,    ///< the text file or standard input cannot be read, or holds a zero byte
  kExitNoMemory = 7,     ///< a line image or the picture cannot be allocated
  kExitTooLarge = 8,     ///< a line, or the whole picture, would pass the memory budget
};

using Options = cmdline::Options;

/// The output name that means standard output.
constexpr char kStandardOutput[] = "-";

/// True when the PNG goes to standard output (-o -).
inline bool to_standard_output(const Options& o) { return o.output == kStandardOutput; }

struct ParseResult {
  enum class Action { kRun, kHelp, kVersion, kUsageError } action = Action::kRun;
  Options options;
  std::string error;  ///< for kUsageError: one line, without the program name
};

/// Reads argv[1..argc-1] as cmdline::parse does for glyphwick-sheet, and
/// checks the options together: --help and --version win over everything
/// else that follows or precedes them; one font operand; -o unless --info;
/// -s and --sizes exclude each other; --info takes only the font and
/// --face; --metrics needs standard output for itself, so not with -o -.
ParseResult parse_options(int argc, const char* const* argv);

extern const char kProgramName[];

std::string help_text();
std::string version_text();

}  // namespace sheet_cli
