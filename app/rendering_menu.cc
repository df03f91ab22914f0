/*
 * Turns a set of rendering options into checked radio items of one menu and back again, and into
 * the strings to store. An item is found by its path of submenu and label, so the same tables
 * drive building, checking and reading. show_rendering_choice writes the check marks from a
 * choice, and read_rendering_choice reads them back over a current one. A typed colour has no
 * table entry, so reading leaves the current colour alone and ask_other_colour fills it in.
 * Throughout, an absent colour means the default.
 */
#include "app/rendering_menu.h"

#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_ask.H>

#include "render/render_mode.h"
#include "sheet/recipe.h"
#include "sheet/request.h"

namespace {

// The colours the menu offers; empty text stands for the default.
struct Colour {
  const char* label;
  const char* word;
};
// show_rendering_choice compares these words as text with what color_text gives, so an entry has
// to be spelled exactly as color_text writes that colour, or its item is not checked.
constexpr Colour kForegrounds[] = {{"default (white)", ""},
                                   {"black", "000000FF"},
                                   {"white", "FFFFFFFF"},
                                   {"dark grey", "333333FF"}};
constexpr Colour kBackgrounds[] = {{"default (dark)", ""},
                                   {"white", "FFFFFFFF"},
                                   {"black", "000000FF"},
                                   {"transparent", "00000000"}};

std::optional<uint32_t> colour_of(const std::string& text) {
  uint32_t c = 0;
  if (!text.empty() && parse_color(text, &c)) return c;
  return std::nullopt;
}

std::string colour_text(const std::optional<uint32_t>& c) {
  // Tests for presence, not for the number: a colour whose value is 0 still gives a word and is
  // not taken for the default.
  return c ? color_text(*c) : "";
}

// The items' paths; the callback reads the menu as a whole.
std::string path(const char* group, const char* item) {
  return std::string(group) + "/" + item;
}

constexpr const char* kHintingMenu = "Hinting";
constexpr const char* kAntialiasMenu = "Anti-aliasing";
constexpr const char* kForegroundMenu = "Text colour";
constexpr const char* kBackgroundMenu = "Background";
// The last item of each colour submenu: a colour word typed in.
constexpr const char* kOtherColour = "other...";

constexpr Hinting kHintings[] = {Hinting::kFull, Hinting::kLight, Hinting::kAuto, Hinting::kNone};
constexpr Antialias kAntialiases[] = {Antialias::kGray, Antialias::kMono, Antialias::kLcd,
                                      Antialias::kLcdBgr, Antialias::kLcdV};

// Fl_Menu_::find_item is not const, though it changes nothing.
Fl_Menu_Item* item(const Fl_Menu_Button* menu, const std::string& p) {
  // Null when no item has the path. Adding items can move the menu's array, so the pointer holds
  // only until the next add.
  return const_cast<Fl_Menu_Item*>(const_cast<Fl_Menu_Button*>(menu)->find_item(p.c_str()));
}

void check(const Fl_Menu_Button* menu, const std::string& p, bool on) {
  Fl_Menu_Item* it = item(menu, p);
  if (!it) return;
  if (on) {
    it->set();
  } else {
    it->clear();
  }
}

bool checked(const Fl_Menu_Button* menu, const std::string& p) {
  const Fl_Menu_Item* it = item(menu, p);
  return it && it->value() != 0;
}

}  // namespace

RenderingChoice RenderingChoice::from_strings(const std::string& hinting,
                                              const std::string& antialias,
                                              const std::string& foreground,
                                              const std::string& background) {
  RenderingChoice c;
  parse_hinting(hinting, &c.mode.hinting);
  parse_antialias(antialias, &c.mode.antialias);
  c.foreground = colour_of(foreground);
  c.background = colour_of(background);
  return c;
}

std::string RenderingChoice::hinting_text() const {
  // The value stored as "" must be the one from_strings makes of "", or a saved default would come
  // back as another mode; the same holds for kGray below.
  return mode.hinting == Hinting::kFull ? "" : hinting_name(mode.hinting);
}
std::string RenderingChoice::antialias_text() const {
  return mode.antialias == Antialias::kGray ? "" : antialias_name(mode.antialias);
}
std::string RenderingChoice::foreground_text() const {
  return colour_text(foreground);
}
std::string RenderingChoice::background_text() const {
  return colour_text(background);
}

void RenderingChoice::apply(SheetRequest* request) const {
  request->mode = mode;
  request->foreground = foreground;
  request->background = background;
}

void RenderingChoice::record(SheetRecipe* recipe) const {
  recipe->hinting = hinting_text();
  recipe->antialias = antialias_text();
  recipe->foreground = foreground_text();
  recipe->background = background_text();
}

Fl_Menu_Button* build_rendering_menu(int x, int y, int w, int h,
                                     void (*callback)(Fl_Widget*, void*), void* data) {
  Fl_Menu_Button* menu = new Fl_Menu_Button(x, y, w, h, "Rendering");
  menu->tooltip("How the font is rendered: hinting, anti-aliasing, colours");
  for (Hinting m : kHintings) {
    menu->add(path(kHintingMenu, hinting_name(m)).c_str(), 0, callback, data, FL_MENU_RADIO);
  }
  for (Antialias m : kAntialiases) {
    menu->add(path(kAntialiasMenu, antialias_name(m)).c_str(), 0, callback, data, FL_MENU_RADIO);
  }
  for (const Colour& c : kForegrounds) {
    menu->add(path(kForegroundMenu, c.label).c_str(), 0, callback, data, FL_MENU_RADIO);
  }
  for (const Colour& c : kBackgrounds) {
    menu->add(path(kBackgroundMenu, c.label).c_str(), 0, callback, data, FL_MENU_RADIO);
  }
  // add finds the submenu the presets have already made and appends to it, so adding these last
  // puts them at its end.
  menu->add(path(kForegroundMenu, kOtherColour).c_str(), 0, callback, data, FL_MENU_RADIO);
  menu->add(path(kBackgroundMenu, kOtherColour).c_str(), 0, callback, data, FL_MENU_RADIO);
  show_rendering_choice(menu, RenderingChoice());
  return menu;
}

void show_rendering_choice(Fl_Menu_Button* menu, const RenderingChoice& choice) {
  for (Hinting m : kHintings) {
    // set() on a radio item does not clear the others, so each item of the group is either set or
    // cleared here.
    check(menu, path(kHintingMenu, hinting_name(m)), m == choice.mode.hinting);
  }
  for (Antialias m : kAntialiases) {
    check(menu, path(kAntialiasMenu, antialias_name(m)), m == choice.mode.antialias);
  }
  const std::string fg = choice.foreground_text(), bg = choice.background_text();
  bool preset_fg = false, preset_bg = false;
  // A foreground text of "333333FF" matches dark grey alone, so preset_fg becomes true and
  // "other..." is cleared below; "12AB34FF" matches no entry and checks "other..." instead.
  for (const Colour& c : kForegrounds) {
    check(menu, path(kForegroundMenu, c.label), fg == c.word);
    preset_fg = preset_fg || fg == c.word;
  }
  for (const Colour& c : kBackgrounds) {
    check(menu, path(kBackgroundMenu, c.label), bg == c.word);
    preset_bg = preset_bg || bg == c.word;
  }
  // A colour no item stands for is the typed one.
  check(menu, path(kForegroundMenu, kOtherColour), !preset_fg);
  check(menu, path(kBackgroundMenu, kOtherColour), !preset_bg);
}

bool ask_other_colour(const Fl_Menu_Button* menu, RenderingChoice* choice, std::string* error) {
  const Fl_Menu_Item* picked = menu->mvalue();
  const bool fg = picked == item(menu, path(kForegroundMenu, kOtherColour));
  const bool bg = picked == item(menu, path(kBackgroundMenu, kOtherColour));
  // picked has to be tested for null as well, because item() gives null for a path it cannot find
  // and two nulls compare equal.
  if (!picked || (!fg && !bg)) return false;
  std::optional<uint32_t>& colour = fg ? choice->foreground : choice->background;
  const std::string now = colour ? color_text(*colour) : "";
  const char* typed = fl_input(fg ? "Text colour, RRGGBB or RRGGBBAA (hexadecimal):"
                                  : "Background, RRGGBB or RRGGBBAA (hexadecimal):",
                               now.c_str());
  if (typed == nullptr) return true;  // cancelled
  uint32_t c = 0;
  // Parsing goes into a local number, so a refused word leaves the caller's colour as it was. True
  // here, as after a cancel, says only that the picked item was one of these two, not that a
  // colour was set.
  if (!parse_color(typed, &c)) {
    *error = std::string("'") + typed + "' is no colour: give RRGGBB or RRGGBBAA in hexadecimal";
    return true;
  }
  colour = c;
  return true;
}

RenderingChoice read_rendering_choice(const Fl_Menu_Button* menu, const RenderingChoice& current) {
  RenderingChoice c = current;
  for (Hinting m : kHintings) {
    if (checked(menu, path(kHintingMenu, hinting_name(m)))) c.mode.hinting = m;
  }
  for (Antialias m : kAntialiases) {
    if (checked(menu, path(kAntialiasMenu, antialias_name(m)))) c.mode.antialias = m;
  }
  // With "other..." checked no preset is, so the colour from current stays. The default item has
  // an empty word, so picking it removes a colour set earlier.
  for (const Colour& k : kForegrounds) {
    if (checked(menu, path(kForegroundMenu, k.label))) c.foreground = colour_of(k.word);
  }
  for (const Colour& k : kBackgrounds) {
    if (checked(menu, path(kBackgroundMenu, k.label))) c.background = colour_of(k.word);
  }
  return c;
}
