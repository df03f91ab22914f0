#include "platform/window/display.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::string display_failure_line(const char* program, const char* display, const char* wayland) {
  std::string line = std::string(program) + ": cannot open display \"" + (display ? display : "") + "\"";
  const bool wayland_session = wayland && *wayland;
  if (!display) line += wayland_session ? " (DISPLAY is not set; the window needs Xwayland)"
                                        : " (DISPLAY is not set)";
  else if (!*display) line += " (DISPLAY is empty)";
  return line + "\n";
}

namespace {

const char* failing_program = "";

// The toolkit calls its fatal handler, which must not return, when the
// display does not open; while the display is being opened that is the only
// thing it reports so.
void display_failed(const char*, ...) {
  std::fputs(display_failure_line(failing_program, std::getenv("DISPLAY"),
                                  std::getenv("WAYLAND_DISPLAY")).c_str(),
             stderr);
  std::exit(1);
}

}  // namespace

void open_display_or_exit(const char* program) {
  if (fl_display) return;
  failing_program = program;
  // The toolkit opens the display itself, so that its own X error and I/O
  // error handlers stay in place; only its fatal handler is ours meanwhile.
  void (*toolkit_fatal)(const char*, ...) = Fl::fatal;
  Fl::fatal = display_failed;
  fl_open_display();
  Fl::fatal = toolkit_fatal;
}

}  // namespace platform
