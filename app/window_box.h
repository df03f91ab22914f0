// Window geometry restored from the settings file, kept usable: the box a
// file holds may be anything (zero or negative sizes, millions of pixels,
// positions far off every screen), and a window made from it as it stands
// is unusable and is saved back so, start after start. Plain numbers, so
// the rule is tested without a display; the window asks the toolkit for the
// screen's work area and the minimum size it allows.
#pragma once

/// A window's position and size in screen pixels.
struct WindowBox {
  int x, y, w, h;
};

/// The saved box made to fit `area` (a screen's work area): width and height
/// at least min_w and min_h and at most the area's (the minimum wins on a
/// screen smaller than it), then moved the least that puts it inside.
WindowBox fit_window_box(const WindowBox& saved, const WindowBox& area, int min_w, int min_h);
