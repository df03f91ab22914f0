// The program's side of the shaping module (render/shaper_abi.h), private to
// render/: ShaperLink offers what Shaper (render/shaper.h) does, by calling
// the module, which is opened the first time a ShaperLink is made or a named
// instance is read, once per process. Where the module cannot be opened the
// link says why through each call that can fail, and shapes nothing.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "render/text_types.h"

struct glyphwick_shaper;
struct glyphwick_shaper_table;

class ShaperLink {
 public:
  /// A shaper on `face`, which must outlive it.
  explicit ShaperLink(FT_Face face);
  ~ShaperLink();
  ShaperLink(const ShaperLink&) = delete;
  ShaperLink& operator=(const ShaperLink&) = delete;

  /// As Shaper's functions of the same names.
  bool setOptions(const ShapeOptions& options, std::string* error,
                  std::vector<std::string>* absent);
  bool setVariations(const std::string& list, std::string* error);
  bool setNamedInstance(const std::string& name, std::string* error);
  void faceChanged();
  /// Shapes into *glyphs (cleared first); nothing without the module.
  void shape(const char16_t* text, uint32_t n, float widthScale, std::vector<ShapedGlyph>* glyphs);

 private:
  const glyphwick_shaper_table* api_ = nullptr;
  glyphwick_shaper* shaper_ = nullptr;
  std::string unavailable_;  // why there is no shaper, when there is none
};

/// The design coordinates of named instance `instance` (of `axes` axes) as
/// the shaping module reads them; false when it cannot (the caller then
/// takes FreeType's).
bool shaper_instance_coordinates(FT_Face face, unsigned instance, unsigned axes, float* coords);
