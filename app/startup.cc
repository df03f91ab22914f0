#include "app/startup.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <string>

#include "app/ui_font_memo.h"
#include "platform/platform.h"
#include "platform/window/window_system.h"

namespace {

StartupNames chosen = {"C", "Tahoma"};
// The installed font that takes the table's UI font's place; the toolkit
// keeps the pointer it is given, so it lives as long as the program.
std::string ui_font_in_use;

}  // namespace

StartupNames startup_names_for_language(unsigned language_id) {
  switch (language_id & 0xFF) {
    case 0x04:  // Chinese, Simplified and Traditional alike
      return {"Chinese_China.936", "Microsoft YaHei"};
    case 0x11:
      return {"Japanese_Japan.932", "Meiryo"};
    case 0x12:
      return {"Korean_Korea.949", "Malgun Gothic"};
    default:
      return {"C", "Tahoma"};
  }
}

const StartupNames& startup_names() {
  return chosen;
}

void InitLocale() {
  chosen = startup_names_for_language(platform::system_primary_language());
  platform::set_process_locale(chosen.locale);
}

const char* ui_font_name() {
  return ui_font_in_use.empty() ? chosen.ui_font : ui_font_in_use.c_str();
}

void InitToolkitDefaults() {
  // The table's font names another system's fonts; the font that shows the
  // user's language and every CJK script stands in for it, or else the
  // name stays and the toolkit's font matching takes it.
  const unsigned language = platform::system_primary_language();
  const std::string folder = platform::local_cache_folder();
  std::string family =
      folder.empty() ? "" : remembered_ui_font(folder, chosen.ui_font, language);
  if (family.empty()) {
    const platform::UiFontChoice choice = platform::ui_font_choice(chosen.ui_font, language);
    family = choice.family;
    if (platform::path_exists(folder.c_str()))
      remember_ui_font(folder, chosen.ui_font, language, choice);
  }
  // A leading space tells the toolkit the name carries no style letter.
  ui_font_in_use = family.empty() ? std::string() : " " + family;
  Fl::set_font(FL_FREE_FONT, ui_font_name());
  Fl_Window::default_xclass("glphwck");
  fl_message_font(FL_FREE_FONT, 11);
  Fl_Tooltip::hoverdelay(0.01f);
  Fl_Tooltip::color(0x15151500);
  Fl_Tooltip::textcolor(0xff663300);
  Fl_Tooltip::size(12);
  Fl_Tooltip::font(FL_FREE_FONT);
  Fl::option(Fl::OPTION_SHOW_TOOLTIPS, true);
  // A toolkit without this scheme keeps its default look.
  Fl::scheme("flat");
}
