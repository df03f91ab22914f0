// Short labels in a small built-in face: cells of 5 x 7 pixels, one blank
// column between characters, in the light grey of the size labels, so that
// a label reads the same whatever font the sheet shows. It knows the
// characters of code points and glyph names: letters, digits and "+-._";
// any other character is drawn as a "?".
#pragma once

#include <cstdint>
#include <string>

class RgbImage;

/// The height of one label row in pixels.
constexpr uint32_t kLabelRowHeight = 7;
/// The advance of one label character in pixels.
constexpr uint32_t kLabelAdvance = 6;

/// The width `text` takes, its last blank column left out (0 for "").
uint32_t label_text_width(const std::string& text);

/// Writes `text` with its top-left at (x, y) into a depth-4 image, every
/// pixel outside it and outside [x, x + max_width) left alone: a text too
/// long for the room is cut at a whole character.
void draw_label_text(RgbImage* image, int64_t x, int64_t y, const std::string& text,
                     uint32_t max_width);

/// "U+0041", four hex digits at least, six at most.
std::string code_point_label(uint32_t code);
