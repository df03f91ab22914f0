// The interface between the programs and their shaping module, the private
// shared object glyphwick-shaper.so that alone links HarfBuzz and FriBidi
// (and through them GLib, graphite2 and PCRE2). A program opens it only when
// it first shapes a line or reads a named instance (render/shaper_link.h), so
// a sheet drawn without shaping never loads those libraries.
//
// The module exports one C function, glyphwick_shaper_api, which returns a
// table of plain C functions. The table's first field is kShaperAbiVersion
// as the module was built; a program refuses a module of another version, so
// a stale module from an older install is reported rather than called.
// Strings are NUL-terminated UTF-8; messages come back through a callback
// (`say`) so that no allocation crosses the boundary. The FreeType face is
// the program's own: the module and the program load the same libfreetype.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

extern "C" {

/// Bumped whenever a field of the table or of a struct below changes.
enum { kShaperAbiVersion = 2 };

/// The glyph count `shape` gives when memory ran out while shaping.
enum : uint32_t { kShaperOutOfMemory = 0xFFFFFFFFu };

/// One placed glyph, as ShapedGlyph (render/text_types.h) holds it.
struct glyphwick_glyph {
  uint32_t glyph;
  uint32_t cluster;
  int32_t x_offset, y_offset;
  int32_t x_advance, y_advance;
};

/// What a call has to say: an error message, or one feature tag the face
/// has no lookup for.
enum glyphwick_say_kind { kShaperError = 0, kShaperAbsentFeature = 1 };
typedef void (*glyphwick_say)(void* context, int kind, const char* text);

struct glyphwick_shaper;

struct glyphwick_shaper_table {
  int abi_version;
  /// A shaper on `face`, which must outlive it; null when out of memory.
  glyphwick_shaper* (*create)(FT_Face face);
  void (*destroy)(glyphwick_shaper* shaper);
  /// Shaper::setOptions; 1 on success, 0 with a kShaperError message.
  int (*set_options)(glyphwick_shaper* shaper, const char* features, const char* script,
                     const char* language, const char* direction, glyphwick_say say,
                     void* context);
  /// Shaper::setVariations and Shaper::setNamedInstance.
  int (*set_variations)(glyphwick_shaper* shaper, const char* list, glyphwick_say say,
                        void* context);
  int (*set_named_instance)(glyphwick_shaper* shaper, const char* name, glyphwick_say say,
                            void* context);
  void (*face_changed)(glyphwick_shaper* shaper);
  /// Shapes `n` UTF-16 code units; the glyphs, in visual order, stay valid
  /// until the next call on this shaper. *count receives how many, or
  /// kShaperOutOfMemory (and null comes back) when memory ran out.
  const glyphwick_glyph* (*shape)(glyphwick_shaper* shaper, const char16_t* text, uint32_t n,
                                  float width_scale, uint32_t* count);
  /// The design coordinates of named instance `instance` of `face` as
  /// HarfBuzz reads the 'fvar' table (signed, unlike FreeType's); 1 when
  /// all `axes` were read into `coords`.
  int (*instance_coordinates)(FT_Face face, unsigned instance, unsigned axes, float* coords);
};

/// The module's one export.
const glyphwick_shaper_table* glyphwick_shaper_api(void);
typedef const glyphwick_shaper_table* (*glyphwick_shaper_api_fn)(void);
}
