// The names of the ways of rendering, as the command line, the settings file
// and a picture's text chunks spell them, and the colour words of the text
// and background as users write them (RRGGBB or RRGGBBAA).
#pragma once

#include <cstdint>
#include <string>

#include "render/text_types.h"

/// "full", "light", "auto" or "none".
const char* hinting_name(Hinting hinting);
/// "gray", "mono", "lcd", "lcd-bgr" or "lcd-v".
const char* antialias_name(Antialias antialias);
/// The names of every choice, in order, separated by `sep`.
std::string hinting_choices(const char* sep);
std::string antialias_choices(const char* sep);

/// The mode a name stands for; false, with *out unchanged, for any other
/// text (the names are lower case, as written above).
bool parse_hinting(const std::string& name, Hinting* out);
bool parse_antialias(const std::string& name, Antialias* out);

/// A colour word 0xRRGGBBAA from six or eight hexadecimal digits (either
/// case; six mean an opaque colour). False, with *out unchanged, for any
/// other text.
bool parse_color(const std::string& text, uint32_t* out);
/// The eight upper-case digits of a colour word, "RRGGBBAA".
std::string color_text(uint32_t color);
