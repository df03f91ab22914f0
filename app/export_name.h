// The default file name of an exported sheet: the font file's name without
// its extension, then what sets this sheet apart from the font's plain
// sheet: the face of a collection, the instance or axes of a variable font,
// the styles, and the size (or the first and last of a waterfall).
//
//   DejaVuSans-Bold-40.png, wqy-microhei-face2-Italic-24.png,
//   Inter.var-Bold-8-48.png
#pragma once

#include <string>

struct SheetRecipe;

/// The name for `recipe`'s sheet; `face_count` is how many faces its file
/// holds (a face is named only for a collection). Characters that do not
/// belong in a file name become '_'.
std::string export_file_name(const SheetRecipe& recipe, long face_count);
