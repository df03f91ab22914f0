/*
 * Decides what the window program does with its arguments before a window exists. The shared
 * parser splits them into options and operands, parse_window_command_line() turns these into one
 * action and a start request, and handle_window_command_line() carries the action out or lets the
 * caller go on.
 */
#include "app/command_line.h"

#include <cstdio>

#include "options/command_line.h"

WindowCommandLine parse_window_command_line(int argc, const char* const* argv) {
  const cmdline::Parsed parsed = cmdline::parse(cmdline::kWindowProgram, argc, argv);
  WindowCommandLine r;
  r.error = parsed.error;
  if (!parsed.operands.empty()) r.start.font_path = parsed.operands[0];
  if (parsed.operands.size() > 1) r.start.compare_path = parsed.operands[1];
  // The parser's own error is kept over this one; three operands without one give this message.
  if (parsed.operands.size() > 2 && r.error.empty())
    r.error = "at most two font files: one to open and one to compare it with";
  r.start.face = parsed.options.face;
  // Help comes before version, and both before an error: help asked for along with three font
  // files still prints the help.
  if (parsed.help) r.action = WindowCommandLine::Action::kHelp;
  else if (parsed.version) r.action = WindowCommandLine::Action::kVersion;
  else if (!r.error.empty()) r.action = WindowCommandLine::Action::kUsageError;
  return r;
}

std::string window_help_text() {
  std::string t;
  t += "Usage: glyphwick [OPTION]... [FONT [FONT_B]]\n";
  t += "Show how FONT (a .ttf, .ttc or .otf file) renders the text you type, line\n";
  t += "by line, with measurement guides. Without FONT the last session's font is\n";
  t += "opened again. With FONT_B each line is drawn with both fonts and what\n";
  t += "differs is marked.\n";
  t += "\n";
  t += cmdline::option_help(cmdline::kWindowProgram);
  t += "\n";
  t += "In the window: Ctrl+Page Down and Ctrl+Page Up step through the faces of\n";
  t += "a collection, Ctrl+S exports the sheet as PNG, Ctrl+Q quits. The font is\n";
  t += "reloaded whenever its file changes on disk; Ctrl+D marks what changed\n";
  t += "since the previous build (or against FONT_B), Ctrl+B flips between them,\n";
  t += "Ctrl+K compares with another font.\n";
  t += "\n";
  t += "Exit status:\n";
  t += "  0  the window was closed\n";
  t += "  1  the display cannot be opened\n";
  t += "  2  bad options or arguments\n";
  return t;
}

std::string window_version_text() { return cmdline::version_text("glyphwick"); }

// Returns the exit status for the process to end with, or -1 to go on and open the window; `start`
// is written only with -1.
int handle_window_command_line(int argc, const char* const* argv, WindowStart* start) {
  WindowCommandLine r = parse_window_command_line(argc, argv);
  switch (r.action) {
    case WindowCommandLine::Action::kHelp:
      std::fputs(window_help_text().c_str(), stdout);
      // Output to stdout may sit in its buffer, so a failed write, as on a full disk, can first
      // show at the flush; it then gives status 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case WindowCommandLine::Action::kVersion:
      std::fputs(window_version_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case WindowCommandLine::Action::kUsageError:
      std::fprintf(stderr, "glyphwick: %s\nTry 'glyphwick --help' for more information.\n",
                   r.error.c_str());
      return cmdline::kExitUsage;
    case WindowCommandLine::Action::kRun:
      break;
  }
  *start = r.start;
  return -1;
}
