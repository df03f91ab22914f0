// The window's commands of the comparison (app/compare_view.h): the Changes
// view, the flip between builds, and the picture they put on show.
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <FL/Fl_Button.H>
#include <FL/Fl_Native_File_Chooser.H>

#include "app/WMain.h"
#include "app/compare_view.h"
#include "app/glyph_view.h"
#include "platform/platform.h"
#include "platform/window/window_system.h"
#include "render/FontRenderer.h"
#include "render/font_file.h"
#include "textutil/bounded.h"

void WMain::show_compared() {
  if (glyphView->on()) return;  // the grid stays on show; the sheet follows when it goes
  std::vector<ViewerLine> lines;
  RgbImagePtr picture = changes->picture(&lines);
  // A null picture, as when the copy ran out of memory, leaves the present sheet on show.
  if (picture) show_sheet(std::move(picture), std::move(lines));
}

void WMain::ShowChanges(bool on) {
  changes->set_changes(on);
  // The button is set here too, so it agrees when the call did not come from a click; value() does
  // not run the callback.
  btnChanges->value(on ? 1 : 0);
  if (changes->active()) show_compared();
  show_missing(0);
}

void WMain::FlipBuild() {
  if (!changes->active()) return;
  changes->flip();
  // A flip from the Changes view goes to the other font and releases the button; the next flip
  // goes to the loaded sheet.
  btnChanges->value(changes->show() == CompareView::Show::kChanges ? 1 : 0);
  show_compared();
  show_missing(0);
}

// An empty path ends the comparison with a second font. The new font is opened completely before
// the old one is replaced, so a failure leaves the earlier comparison in place. Only the file's
// first face is used.
bool WMain::CompareWith(const std::string& path, bool render) {
  if (path.empty()) {
    changes->set_second_font(nullptr, "");
  } else {
    FontFile file = open_font_file(path, FontFileAccess::kRead);
    std::unique_ptr<FontRenderer> font;
    const FontFileError error = open_font_face(&file, 0, &font);
    if (error != FontFileError::kNone) {
      show_info(font_file_problem(error, file.system_error, message_name(path), 0, file.faces) +
                    "; nothing to compare with",
                true);
      return false;
    }
    std::string name = message_name(path);
    if (font->familyName()) name += std::string(": ") + font->familyName();
    if (font->styleName() && *font->styleName()) name += std::string(" ") + font->styleName();
    changes->set_second_font(std::move(font), name);
  }
  // Runs the Render button's own callback, which is what refreshes the comparison; with `render`
  // false that is left to the caller.
  if (render) btnRender->do_callback(btnRender, btnRender->user_data());
  return true;
}

void WMain::CompareWithDialog() {
  try {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title("Select a font file to compare with.");
    chooser.filter("Supported Font\t*.{ttf,ttc,otf,TTF,TTC,OTF,Ttf,Ttc,Otf}");
    std::string folder = fonts->has_font() ? platform::folder_of(fonts->path()) : "";
    chooser.directory(folder.empty() ? nullptr : folder.c_str());
    const int shown = chooser.show();
    platform::keep_x_errors_nonfatal();
    // FLTK returns 0 for a chosen file, 1 for a cancel and -1 for an error, so the latter two
    // change nothing.
    if (shown == 0 && chooser.filename()) CompareWith(chooser.filename());
  } catch (const std::bad_alloc&) {
  }
}
