// The facts of a font file, face by face, as plain values: names, version,
// glyph count, metrics in font units, the tables present, how it kerns,
// colour and bitmap strikes, variation axes and named instances.
//
// read_font_info opens the bytes with FreeType (of its own, independent of
// any FontRenderer, or in a FontLibrary given to share, on the thread that
// uses it), reads every face or one, and closes them again; the result holds
// no FreeType object. Names come from the font's name table
// (Windows English first, then any Unicode record, then Macintosh), or for
// fonts without one (BDF, PCF) from what FreeType reports. Text is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class FontLibrary;

/// One variation axis: a four-letter tag and its range in user units.
struct FontAxisInfo {
  std::string tag;
  std::string name;
  double minimum = 0;
  double fallback = 0;  ///< the default value
  double maximum = 0;
};

/// One named instance of a variable font: its name and a value per axis,
/// in the order of the axes.
struct FontInstanceInfo {
  std::string name;
  std::vector<double> coordinates;
};

/// The facts of one face. A string field is empty, and its `has_` flag
/// false, when the font does not say.
struct FontFaceInfo {
  long face_index = 0;
  long face_count = 0;
  std::string format;  ///< FreeType's name of the format: "TrueType", "CFF", "BDF"...
  bool has_family = false, has_style = false, has_full_name = false, has_version = false;
  std::string family, style, full_name, version;
  long glyph_count = 0;
  int units_per_em = 0;  ///< 0 for a font with bitmaps only
  int ascender = 0;      ///< font units, from the face's metrics
  int descender = 0;     ///< font units, negative below the baseline
  std::vector<std::string> tables;  ///< SFNT table tags in the file's order
  bool kern_table = false;  ///< a legacy 'kern' table
  bool gpos_kern = false;   ///< a 'kern' feature in the GPOS table
  bool color_glyphs = false;  ///< FreeType can draw colour glyphs of it
  std::vector<std::string> color_tables;  ///< those of COLR, CPAL, CBDT, CBLC, sbix, SVG present
  std::vector<int> bitmap_strikes;        ///< pixel sizes of the embedded bitmaps
  std::vector<FontAxisInfo> axes;
  std::vector<FontInstanceInfo> instances;
};

/// What read_font_info found.
enum class FontInfoResult {
  kOk,
  kNotAFont,   ///< FreeType opens no face of the bytes
  kNoSuchFace, ///< a face was asked for that the file does not hold
};

/// How many faces the font bytes hold: 1 for a plain font, more for a
/// collection, 0 when FreeType opens no face of them.
long count_font_faces(const unsigned char* data, size_t size, FontLibrary* shared = nullptr);

/// Reads the facts of face `face` of the font bytes, or of every face when
/// `face` is negative, into *faces (replaced). *face_count receives the
/// number of faces the file holds (0 when it is not a font). Both open the
/// bytes in `shared` when one is given.
FontInfoResult read_font_info(const unsigned char* data, size_t size, long face,
                              std::vector<FontFaceInfo>* faces, long* face_count,
                              FontLibrary* shared = nullptr);
