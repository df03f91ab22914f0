// Start-up steps of the program, run once before any widget exists: the UI
// font and the process locale chosen from the system language, and the
// toolkit-wide look that every widget of the main window inherits.
//
// The chosen names are string literals with static lifetime; the toolkit
// keeps the font name pointer it is given.
#pragma once

/// The locale and UI font names that go with one system language.
struct StartupNames {
  const char* locale;   ///< locale name as the start-up table spells it
  const char* ui_font;  ///< name of the font registered as FL_FREE_FONT
};

/// The table's pair for a language id; only its low byte (the primary
/// language) counts: 0x04 Chinese, 0x11 Japanese, 0x12 Korean, else "C".
StartupNames startup_names_for_language(unsigned language_id);

/// The names InitLocale chose ("C" and "Tahoma" before it has run).
const StartupNames& startup_names();

/// Chooses the names from the system's primary language and sets the process
/// locale for all categories; its result is not looked at.
void InitLocale();

/// The font registered as FL_FREE_FONT: the installed font chosen for the
/// coverage of the user's text, or the table's name when none was found.
const char* ui_font_name();

/// Registers the UI font as FL_FREE_FONT and sets the window class, the
/// message font, the tooltip look, tooltips on and the "flat" scheme.
void InitToolkitDefaults();
