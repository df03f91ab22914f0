// The window's connection to the X display, opened with the program's own
// words when it cannot be: the toolkit's own failure is a bare line
// without the program's name or the display it tried.
#pragma once

#include <string>

namespace platform {

/// The line (with its newline) that says `program` cannot open the display
/// that `display` names, the value of DISPLAY (nullptr when unset): the
/// name quoted, and why when it is unset or empty; `wayland` (the value of
/// WAYLAND_DISPLAY, nullptr when unset) adds that the window needs
/// Xwayland.
std::string display_failure_line(const char* program, const char* display, const char* wayland);

/// Opens the toolkit's connection to the display that DISPLAY names, as the
/// first window would. When it cannot be opened, prints
/// display_failure_line on standard error and ends the program with status
/// 1. Call after the process locale is set and before any window is shown.
void open_display_or_exit(const char* program);

}  // namespace platform
