/*
 * Forwards shaping calls through a function table fetched from a separately loaded module. One
 * lookup per process serves all links, while each link owns the shaper it created through that
 * table and hands it back on destruction. A link without a shaper can still be called: its setters
 * fail with the stored reason and shaping leaves an empty glyph list. Messages return through a
 * callback that sorts them into the caller's error string or tag list, and glyphs are copied into
 * the caller's vector.
 */
#include "render/shaper_link.h"

#include <new>
#include <mutex>

#include "platform/package_module.h"
#include "render/shaper_abi.h"

#ifndef GLYPHWICK_MODULE_DIR
#define GLYPHWICK_MODULE_DIR ""
#endif

namespace {

// The module's table, opened on the first call; null with the reason in
// *why when it cannot be opened or is of another version.
const glyphwick_shaper_table* module_table(std::string* why) {
  // Concurrent first callers wait for one attempt. A refused module is remembered as well, so
  // later calls give the same reason without opening it again.
  static std::once_flag once;
  static const glyphwick_shaper_table* table = nullptr;
  static std::string reason;
  std::call_once(once, [] {
    void* entry = platform::open_package_module("glyphwick-shaper.so", GLYPHWICK_MODULE_DIR,
                                                "glyphwick_shaper_api", &reason);
    if (entry == nullptr) return;
    const glyphwick_shaper_table* t = reinterpret_cast<glyphwick_shaper_api_fn>(entry)();
    if (t == nullptr || t->abi_version != kShaperAbiVersion) {
      reason = "glyphwick-shaper.so is of another version than this program";
      return;
    }
    table = t;
  });
  // reason is written only inside call_once, so it can be read here without a lock.
  if (table == nullptr && why) *why = "shaping is not available: " + reason;
  return table;
}

// Collects what the module says into an error message and absent tags.
struct Said {
  std::string* error;
  std::vector<std::string>* absent;
};

// context is a Said on the stack of the method that made the call, and text need not outlive this
// callback, so it is copied at once.
void hear(void* context, int kind, const char* text) {
  Said* said = static_cast<Said*>(context);
  if (kind == kShaperAbsentFeature) {
    if (said->absent) said->absent->push_back(text);
  } else if (said->error) {
    *said->error = text;
  }
}

}  // namespace

ShaperLink::ShaperLink(FT_Face face) {
  api_ = module_table(&unavailable_);
  if (api_ != nullptr) shaper_ = api_->create(face);
  // A null api_ has already left its reason in unavailable_; this covers a usable table whose
  // create gave nothing.
  if (api_ != nullptr && shaper_ == nullptr) unavailable_ = "out of memory for the shaper";
}

ShaperLink::~ShaperLink() {
  // shaper_ is set only through api_, so a non-null shaper_ implies a non-null api_. The methods
  // below rely on this too.
  if (shaper_ != nullptr) api_->destroy(shaper_);
}

bool ShaperLink::setOptions(const ShapeOptions& options, std::string* error,
                            std::vector<std::string>* absent) {
  if (shaper_ == nullptr) {
    if (error) *error = unavailable_;
    return false;
  }
  Said said{error, absent};
  return api_->set_options(shaper_, options.features.c_str(), options.script.c_str(),
                           options.language.c_str(), options.direction.c_str(), hear,
                           &said) != 0;
}

bool ShaperLink::setVariations(const std::string& list, std::string* error) {
  if (shaper_ == nullptr) {
    if (error) *error = unavailable_;
    return false;
  }
  Said said{error, nullptr};
  return api_->set_variations(shaper_, list.c_str(), hear, &said) != 0;
}

bool ShaperLink::setNamedInstance(const std::string& name, std::string* error) {
  if (shaper_ == nullptr) {
    if (error) *error = unavailable_;
    return false;
  }
  Said said{error, nullptr};
  return api_->set_named_instance(shaper_, name.c_str(), hear, &said) != 0;
}

void ShaperLink::faceChanged() {
  if (shaper_ != nullptr) api_->face_changed(shaper_);
}

void ShaperLink::shape(const char16_t* text, uint32_t n, float widthScale,
                       std::vector<ShapedGlyph>* glyphs) {
  glyphs->clear();
  if (shaper_ == nullptr) return;
  uint32_t count = 0;
  const glyphwick_glyph* shaped = api_->shape(shaper_, text, n, widthScale, &count);
  // Tested before the count is used as a size, because shaped is null in this case.
  if (count == kShaperOutOfMemory) throw std::bad_alloc();
  glyphs->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const glyphwick_glyph& g = shaped[i];
    glyphs->push_back(ShapedGlyph{g.glyph, g.cluster, g.x_offset, g.y_offset, g.x_advance,
                                  g.y_advance});
  }
}

// Needs no ShaperLink, so this may be the call that opens the module.
bool shaper_instance_coordinates(FT_Face face, unsigned instance, unsigned axes, float* coords) {
  const glyphwick_shaper_table* api = module_table(nullptr);
  return api != nullptr && api->instance_coordinates(face, instance, axes, coords) != 0;
}
