// What made a sheet, as its picture records it: the font file and face, its
// names, the sizes, the styles, the shaping and variation settings and the
// text. The window's export and the
// command line write the same entries into a PNG's text chunks, so either
// picture says how to make it again.
#pragma once

#include <string>
#include <vector>

/// The settings a sheet was made with.
struct SheetRecipe {
  std::string software;   ///< program name and version
  std::string font_file;  ///< the path as given
  long face = 0;
  std::string family;     ///< "" when the face has no family name
  std::string style;      ///< "" when the face has no style name
  std::vector<int> sizes;
  bool bold = false;
  bool italic = false;
  bool size_labels = false;  ///< each size written left of its sheet; recorded only when on
  bool shaping = false;    ///< OpenType shaping; recorded only when on
  std::string features;    ///< shaping and variation settings as given;
  std::string script;      ///< each recorded only when not empty
  std::string language;
  std::string direction;
  std::string variations;
  std::string instance;
  /// The way of rendering and the colours, each recorded only when not
  /// empty (the default): "light", "lcd-bgr", colour words RRGGBBAA.
  std::string hinting;
  std::string antialias;
  std::string foreground;
  std::string background;
  std::string text;
  std::string glyph_grid;  ///< how a glyph grid is laid out; recorded only when not empty
};

/// One keyword and its value; `utf8` marks a value that is text of the
/// user's (kept as UTF-8 whatever it holds).
struct RecipeEntry {
  std::string keyword;
  std::string value;
  bool utf8 = false;
};

/// The entries in the order the picture lists them.
std::vector<RecipeEntry> recipe_entries(const SheetRecipe& recipe);
