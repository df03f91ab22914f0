/*
 * Scans argv into a WindowCommandLine, then acts on it. The parser goes through the whole list
 * before it picks an action, so a --help after a mistake still counts. The handler does all the
 * printing, from strings the two text functions build, and either returns an exit status or passes
 * the start settings on to the caller.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/version.h"

namespace {

constexpr int kExitUsage = 2;
const char kWindowVersion[] = GLYPHWICK_VERSION_STRING;

// A face number as the command line gives it: decimal, not negative.
bool parse_face(const char* text, long* face) {
  // Without this check an empty string would pass as face 0, since strtol would stop at once on
  // the terminator.
  if (!text || !*text) return false;
  // strtol sets errno on overflow but does not clear it, so a stale error would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0) return false;
  *face = value;
  return true;
}

}  // namespace

WindowCommandLine parse_window_command_line(int argc, const char* const* argv) {
  WindowCommandLine r;
  bool help = false, version = false, options_end = false;
  int fonts = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" counts as a font path, and so does whatever follows "--", which lets "-- -a.ttf"
    // name a file.
    if (!options_end && arg[0] == '-' && arg[1] != '\0') {
      if (std::strcmp(arg, "--") == 0) {
        options_end = true;
      } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        help = true;
      } else if (std::strcmp(arg, "--version") == 0) {
        version = true;
      } else if (std::strcmp(arg, "--face") == 0 || std::strncmp(arg, "--face=", 7) == 0) {
        // Index 6 is the terminator in "--face" and '=' in "--face=3", whose value starts at index
        // 7. The separate form consumes the next argument even if it begins with a dash: "--face
        // --help" gives an invalid face number, not the help.
        const char* value = arg[6] == '=' ? arg + 7 : (i + 1 < argc ? argv[++i] : nullptr);
        if (!value) {
          r.error = "option '--face' requires a number";
        } else if (!parse_face(value, &r.start.face)) {
          r.error = std::string("invalid face number '") + value + "'";
        }
      } else if (r.error.empty()) {
        r.error = std::string("unrecognized option '") + arg + "'";
      }
    } else {
      ++fonts;
      if (fonts == 1) r.start.font_path = arg;
      else if (r.error.empty()) r.error = "only one font file can be opened";
    }
  }
  if (help) r.action = WindowCommandLine::Action::kHelp;
  else if (version) r.action = WindowCommandLine::Action::kVersion;
  else if (!r.error.empty()) r.action = WindowCommandLine::Action::kUsageError;
  return r;
}

std::string window_help_text() {
  std::string t;
  t += "Usage: glyphwick [OPTION]... [FONT]\n";
  t += "Show how FONT (a .ttf, .ttc or .otf file) renders the text you type, line\n";
  t += "by line, with measurement guides. Without FONT the last session's font is\n";
  t += "opened again.\n";
  t += "\n";
  t += "      --face=N         open face N of a font collection (default 0)\n";
  t += "  -h, --help           display this help and exit\n";
  t += "      --version        output version information and exit\n";
  t += "\n";
  t += "In the window: Ctrl+Page Down and Ctrl+Page Up step through the faces of\n";
  t += "a collection, Ctrl+S exports the sheet as PNG, Ctrl+Q quits. The font is\n";
  t += "reloaded whenever its file changes on disk.\n";
  t += "\n";
  t += "Exit status:\n";
  t += "  0  the window was closed\n";
  t += "  1  the display cannot be opened\n";
  t += "  2  bad options or arguments\n";
  return t;
}

std::string window_version_text() {
  return std::string("glyphwick (Glyphwick) ") + kWindowVersion + "\n";
}

int handle_window_command_line(int argc, const char* const* argv, WindowStart* start) {
  WindowCommandLine r = parse_window_command_line(argc, argv);
  switch (r.action) {
    case WindowCommandLine::Action::kHelp:
      std::fputs(window_help_text().c_str(), stdout);
      // Output is buffered, so a failed write may surface only at the flush; it becomes status 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case WindowCommandLine::Action::kVersion:
      std::fputs(window_version_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case WindowCommandLine::Action::kUsageError:
      std::fprintf(stderr, "glyphwick: %s\nTry 'glyphwick --help' for more information.\n",
                   r.error.c_str());
      return kExitUsage;
    case WindowCommandLine::Action::kRun:
      break;
  }
  *start = r.start;
  // Negative, so it cannot be taken for an exit status; *start is written on this path alone.
  return -1;
}
