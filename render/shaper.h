// OpenType shaping of one line, private to render/: the only place that
// includes HarfBuzz and FriBidi.
//
// A Shaper works on the FontRenderer's own FreeType face, so the glyphs it
// picks and places are the ones FreeType then draws, in the face's current
// size and variation; their positions come from HarfBuzz's OpenType
// functions over the face's tables (FreeType's callbacks for a face of
// bitmap strikes). A line is
// cut into runs of one bidirectional level and one script; each run is
// shaped with its script, language and direction (guessed from the text
// unless given) and the runs come back in visual order, left to right.
//
// Units: positions and advances in 26.6 pixels as HarfBuzz gives them, y up.
// Clusters are character indices into the line: a surrogate pair is one
// character, a lone surrogate one character read as U+FFFD.
//
// Ownership: a Shaper holds a reference to the face, not the face itself;
// it is destroyed before the face by its FontRenderer. Failures are values:
// false with a message that says what was wrong with the option.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

#include "render/text_types.h"

struct hb_face_t;
struct hb_font_t;
struct hb_buffer_t;
struct hb_feature_t;

/// The last line a FontRenderer shaped and measured, kept so that drawing
/// the same line in the same settings right after (as the sheet does)
/// neither shapes it again nor loads its glyphs twice.
struct ShapedLine {
  std::u16string text;
  uint64_t settings = 0;  ///< the renderer's settings serial it was made under
  bool italic = false;
  float widthScale = 1.0f;
  std::vector<ShapedGlyph> glyphs;
  int64_t left = 0;  ///< where its leftmost plain glyph box begins (0 or less)
  int64_t top = 0;   ///< where its highest one begins, from the size above the baseline (0 or less)
};

class Shaper {
 public:
  /// A shaper on `face`, which must outlive it.
  explicit Shaper(FT_Face face);
  ~Shaper();
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;

  /// Checks and takes the options; false, keeping the previous ones, with a
  /// message in *error when one of them is malformed or unknown. Feature
  /// tags the face has no lookup for are listed in *absent (not an error).
  bool setOptions(const ShapeOptions& options, std::string* error,
                  std::vector<std::string>* absent);
  /// Design coordinates from "tag=value,..." over the current ones; false
  /// with a message for bad syntax, an axis the face lacks or a value out
  /// of its range (nothing changes then).
  bool setVariations(const std::string& list, std::string* error);
  /// Selects the named instance whose name is `name`; false with the names
  /// there are when the face has none of that name.
  bool setNamedInstance(const std::string& name, std::string* error);
  /// Tells HarfBuzz that the face's size or variation changed.
  void faceChanged() { dirty_ = true; }

  /// Shapes `text` (n UTF-16 code units) into *glyphs, in visual order.
  /// `widthScale` stretches the horizontal positions as it does outlines.
  void shape(const char16_t* text, uint32_t n, float widthScale, std::vector<ShapedGlyph>* glyphs);

  /// A stretch of one level and one script (defined in shaper.cc).
  struct Run;

 private:
  void shapeRun(const Run& run, const std::vector<uint32_t>& cp, float widthScale,
                std::vector<ShapedGlyph>* glyphs);
  /// Sets the face to the design coordinates of named instance `instance`
  /// of `face` (the same font as HarfBuzz reads it); false when they cannot
  /// be read or set.
  bool set_instance_coordinates(hb_face_t* face, unsigned int instance);

  FT_Face face_;
  hb_font_t* font_;       // FreeType's functions: follows the face's size and variation
  hb_font_t* shapeFont_;  // what lines are shaped with (see the constructor)
  hb_buffer_t* buffer_;
  bool dirty_ = true;
  ShapeOptions options_;
  std::vector<hb_feature_t> features_;
};
