// Captions written onto a picture in a small built-in face: the names of
// the two fonts of a comparison and the legend of its marks. Unlike the
// grid's labels (sheet/label_text.h) they take any printable ASCII (a file
// name, a family with spaces and parentheses), at twice the size, in a
// colour of their own. A built-in face reads the same whatever the fonts
// being looked at hold, even a font with no Latin letters or a broken one.
//
// The face has the printable ASCII characters in cells of 5 x 7 pixels,
// shown at twice their size; any other character is drawn as '?'.
#pragma once

#include <cstdint>
#include <string>

class RgbImage;

/// Height of a line of label text in pixels.
constexpr unsigned kCaptionHeight = 14;

/// Width in pixels of `text` (UTF-8; each character one cell) as
/// draw_caption draws it.
unsigned caption_width(const std::string& text);

/// Writes `text` in colour `color` (0xRRGGBBAA, copied, not blended) with
/// its top-left at (x, y); what falls outside `image` is left out. Returns
/// the column after the text.
int draw_caption(RgbImage* image, int x, int y, const std::string& text, uint32_t color);
