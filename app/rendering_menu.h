// The window's "Rendering" menu: the way the font is rendered (hinting and
// anti-aliasing) and the text and background colours of the sheet, as a
// menu button of the top bar. A choice sets the state here and calls the
// owner's callback, which renders at once, as B and I do.
//
// The state reads and writes as the settings file keeps it: the names of
// the command line ("light", "lcd-bgr") and colour words RRGGBB[AA], empty
// for the default, so that a file without these keys renders as before. A
// stored colour that is not one of the menu's shows no check mark in its
// submenu and still renders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "render/text_types.h"

class Fl_Menu_Button;
class Fl_Widget;
struct SheetRecipe;
struct SheetRequest;

/// The rendering choices, in the settings file's words.
struct RenderingChoice {
  RenderMode mode;
  std::optional<uint32_t> foreground;
  std::optional<uint32_t> background;

  /// From the four stored strings; a string that names nothing known reads
  /// as its default.
  static RenderingChoice from_strings(const std::string& hinting, const std::string& antialias,
                                      const std::string& foreground, const std::string& background);
  /// The four strings to store: "" for each default.
  std::string hinting_text() const;
  std::string antialias_text() const;
  std::string foreground_text() const;
  std::string background_text() const;

  /// Puts the choices into a render request and into a sheet's recipe.
  void apply(SheetRequest* request) const;
  void record(SheetRecipe* recipe) const;
};

/// Builds the menu button at (x, y, w, h) in the current group, its items
/// calling `callback` with `data` after the choice has been taken.
Fl_Menu_Button* build_rendering_menu(int x, int y, int w, int h,
                                     void (*callback)(Fl_Widget*, void*), void* data);
/// Checks the menu's items that match `choice`.
void show_rendering_choice(Fl_Menu_Button* menu, const RenderingChoice& choice);
/// The choice the menu's checked items make, over `current` (a colour that
/// no item stands for stays as it is).
RenderingChoice read_rendering_choice(const Fl_Menu_Button* menu, const RenderingChoice& current);
/// When the item just picked is "other..." of a colour: asks for the colour
/// word in a dialog (the current one filled in) and sets it in *choice; a
/// word that means nothing leaves *choice as it was and says why in *error,
/// and a cancelled dialog leaves it quietly. False for any other item.
bool ask_other_colour(const Fl_Menu_Button* menu, RenderingChoice* choice, std::string* error);
