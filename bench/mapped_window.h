// Showing a window and waiting until the X server has mapped it: drawing
// into a window the server has not mapped yet costs nothing, so a benchmark
// of drawing starts only once this returns true.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>

namespace bench_window {

/// Shows the window and runs the event loop until the server reports it
/// viewable, for about two seconds at most; false when it never is.
inline bool show_until_viewable(Fl_Window& window) {
  window.show();
  XWindowAttributes attributes{};
  for (int i = 0; i < 200; ++i) {
    Fl::wait(0.01);
    XGetWindowAttributes(fl_display, fl_xid(&window), &attributes);
    if (attributes.map_state == IsViewable) return true;
  }
  return false;
}

}  // namespace bench_window
