// The shaping module's side of render/shaper_abi.h: the table over Shaper
// (render/shaper.h), built into glyphwick-shaper.so with HarfBuzz and
// FriBidi. Only glyphwick_shaper_api is exported (the module is compiled
// with hidden visibility), so nothing of it can bind to the program's
// symbols or the other way round.
#include "render/shaper_abi.h"

#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <new>
#include <string>
#include <vector>

#include "render/shaper.h"

// The state behind the opaque handle. shaped takes the Shaper's result and glyphs holds it in the
// boundary's layout; glyphs lives here, not in the call, so that the pointer given out by shape
// outlasts it.
struct glyphwick_shaper {
  explicit glyphwick_shaper(FT_Face face) : shaper(face) {}
  Shaper shaper;
  std::vector<ShapedGlyph> shaped;
  std::vector<glyphwick_glyph> glyphs;
};

namespace {

void say_error(const std::string& error, glyphwick_say say, void* context) {
  if (say) say(context, kShaperError, error.c_str());
}

glyphwick_shaper* create(FT_Face face) { return new (std::nothrow) glyphwick_shaper(face); }

void destroy(glyphwick_shaper* s) { delete s; }

int set_options(glyphwick_shaper* s, const char* features, const char* script,
                const char* language, const char* direction, glyphwick_say say, void* context) {
  ShapeOptions options;
  options.features = features;
  options.script = script;
  options.language = language;
  options.direction = direction;
  std::string error;
  std::vector<std::string> absent;
  if (!s->shaper.setOptions(options, &error, &absent)) {
    say_error(error, say, context);
    return 0;
  }
  // An absent feature is no failure: each tag is reported by its own call and the result is still
  // 1.
  for (const std::string& tag : absent)
    if (say) say(context, kShaperAbsentFeature, tag.c_str());
  return 1;
}

int set_variations(glyphwick_shaper* s, const char* list, glyphwick_say say, void* context) {
  std::string error;
  if (s->shaper.setVariations(list, &error)) return 1;
  say_error(error, say, context);
  return 0;
}

int set_named_instance(glyphwick_shaper* s, const char* name, glyphwick_say say, void* context) {
  std::string error;
  if (s->shaper.setNamedInstance(name, &error)) return 1;
  say_error(error, say, context);
  return 0;
}

void face_changed(glyphwick_shaper* s) { s->shaper.faceChanged(); }

const glyphwick_glyph* shape(glyphwick_shaper* s, const char16_t* text, uint32_t n,
                             float width_scale, uint32_t* count) {
  // No exception crosses the boundary: memory running out is a count.
  try {
    s->shaped.clear();
    s->shaper.shape(text, n, width_scale, &s->shaped);
    // Sized inside the try because this can allocate too; the copy loop below then only assigns to
    // existing elements.
    s->glyphs.resize(s->shaped.size());
  } catch (const std::bad_alloc&) {
    s->shaped.clear();
    s->glyphs.clear();
    *count = kShaperOutOfMemory;
    return nullptr;
  }
  for (size_t i = 0; i < s->shaped.size(); ++i) {
    const ShapedGlyph& g = s->shaped[i];
    s->glyphs[i] = {g.glyph, g.cluster, g.xOffset, g.yOffset, g.xAdvance, g.yAdvance};
  }
  *count = static_cast<uint32_t>(s->glyphs.size());
  // With no glyphs this pointer may be null as well, so a caller must recognise failure by *count,
  // not by the pointer.
  return s->glyphs.data();
}

int instance_coordinates(FT_Face face, unsigned instance, unsigned axes, float* coords) {
  // Takes its own reference to the FreeType face, which hb_face_destroy gives back, so the
  // caller's face stays open.
  hb_face_t* hb = hb_ft_face_create_referenced(face);
  unsigned int count = axes;
  // count goes in as the room in coords and comes back as the number written, while the return
  // value is the font's full axis count. With axes 2 on a font of 3, the call returns 3 and the
  // read is refused, though coords has been written to.
  const bool read =
      hb_ot_var_named_instance_get_design_coords(hb, instance, &count, coords) == axes &&
      count == axes;
  hb_face_destroy(hb);
  return read ? 1 : 0;
}

// The entries are matched by position. set_variations and set_named_instance have the same type,
// so swapping them would still compile.
const glyphwick_shaper_table kTable = {
    kShaperAbiVersion, create,       destroy, set_options,         set_variations,
    set_named_instance, face_changed, shape,   instance_coordinates,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const glyphwick_shaper_table*
glyphwick_shaper_api(void) {
  return &kTable;
}
