// What the window asks of the desktop beside the toolkit: the font of its
// own text, its icon, and two guards of the X11 connection (errors that
// would end the program, selections the toolkit takes in wrongly). This is
// the part of the platform layer that needs FLTK, X11 and Fontconfig, kept
// apart so that nothing but the window links them; the command line's
// platform layer (platform/platform.h) needs only the C library.
//
// Every function runs on the UI thread. Failures leave things as they were;
// nothing throws and nothing is printed but the X error lines.
#pragma once

#include <string>
#include <vector>

class Fl_Window;

namespace platform {

/// The family of an installed font for the window's own text that can show
/// the user's language (a primary language id, as system_primary_language
/// gives it), Latin and Chinese, Japanese and Korean alike, so that any text
/// the user types shows; the one closest to `preferred` among those that
/// cover the most. "" when the system has no font list to ask.
std::string ui_font_family(const char* preferred, unsigned language_id);

/// ui_font_family's answer with the file of the font that won ("" when
/// the font list names none), so that the choice can be remembered and
/// checked against that file later.
struct UiFontChoice {
  std::string family;
  std::string file;
};
UiFontChoice ui_font_choice(const char* preferred, unsigned language_id);

/// Makes every X error a line on standard error instead of the end of the
/// program; call after anything that may have put a fatal handler in place
/// (the native file dialogs do).
void keep_x_errors_nonfatal();

/// Takes in, instead of the toolkit, every selection (paste or drop) that
/// its sender hands over in pieces, and gives it to the widget that asked
/// for it; the toolkit's own transfer of such texts crashes. Call once the
/// display is open.
void take_large_selections();

/// Attaches an icon given at 64 x 64 and 16 x 16 (R, G, B, A bytes, rows
/// without gaps, straight alpha) to the window; a picture of another byte
/// count is left out. Call before the window is shown.
void attach_window_icon(Fl_Window* window, const std::vector<unsigned char>& rgba64,
                        const std::vector<unsigned char>& rgba16);

}  // namespace platform
