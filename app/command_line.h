// The window program's command line: `glyphwick [--face N] [FONT]`, with
// --help and --version as GNU programs have them, read through the table
// both programs share (options/command_line.h). Parsing is a plain function
// that prints nothing, so tests call it directly.
#pragma once

#include <string>

#include "app/WMain.h"

struct WindowCommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError } action = Action::kRun;
  WindowStart start;
  std::string error;  ///< for kUsageError: one line, without the program name
};

/// Reads argv[1..argc-1]: at most one font file and the window's options of
/// the shared table, in the GNU manner; --help and --version win over
/// everything else.
WindowCommandLine parse_window_command_line(int argc, const char* const* argv);

/// The text --help prints.
std::string window_help_text();
/// The text --version prints.
std::string window_version_text();

/// Parses argv; for --help, --version and a usage error prints what the
/// user asked for (or the error) and returns the exit status, else returns
/// -1 and leaves the window's start in *start.
int handle_window_command_line(int argc, const char* const* argv, WindowStart* start);
