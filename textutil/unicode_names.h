// Character names from the Unicode Character Database that Debian's
// unicode-data package installs (UnicodeData.txt), read once on first use:
// "DEVANAGARI LETTER KA" for U+0915. Ideographs and Hangul syllables, which
// the file lists as ranges, are named by rule ("CJK UNIFIED IDEOGRAPH-4E00",
// "HANGUL SYLLABLE GA").
#pragma once

#include <cstdint>
#include <string>

/// The name of `code`; "" when it has none (unassigned, a control's
/// "<control>") or the database cannot be read.
std::string unicode_name(uint32_t code);

/// "U+0915 DEVANAGARI LETTER KA", or "U+0915" without a name.
std::string unicode_label(uint32_t code);

/// Reads the names from `path` instead of the installed file, for tests;
/// false when it cannot be read (the names are then all "").
bool load_unicode_names(const char* path);
