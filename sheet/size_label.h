// The size labels of a waterfall: in a gutter at the left of the stacked
// picture, each sheet's pixel size is written, its bottom level with the
// bottom of the sheet's first line of glyphs.
//
// The labels are drawn with a small built-in digit face (5 x 7 cells shown
// at twice their size, in a light grey), so that they read the same
// whatever font the sheet shows, even one without digits.
#pragma once

#include <vector>


/// The width of the label gutter for these sizes: room for the longest
/// number with a margin on both sides.
unsigned label_gutter_width(const std::vector<int>& sizes);

/// Writes `size` right-aligned in the gutter (columns 0 to gutter - 1) of
/// an RGBA picture `width` pixels wide, its bottom row on row `bottom` of
/// the band of rows [band_top, band_top + band_height), which it never
/// leaves.
void draw_size_label(unsigned char* rgba, unsigned width, unsigned gutter, unsigned band_top,
                     unsigned band_height, unsigned bottom, int size);

