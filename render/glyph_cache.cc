#include "render/glyph_cache.h"

#include <cstring>
#include <new>

#include "render/mode_flags.h"
#include "render/strike.h"
#include "render/twilight.h"

bool GlyphCache::Key::operator==(const Key& o) const {
  return glyph == o.glyph && xScale == o.xScale && yScale == o.yScale && xPpem == o.xPpem &&
         yPpem == o.yPpem && xx == o.xx && xy == o.xy && strength == o.strength &&
         strikePixels == o.strikePixels && mode == o.mode;
}

size_t GlyphCache::KeyHash::operator()(const Key& k) const {
  uint64_t h = 1469598103934665603ull;
  const uint64_t parts[] = {k.glyph,
                            static_cast<uint64_t>(k.xScale),
                            static_cast<uint64_t>(k.yScale),
                            (uint64_t{k.xPpem} << 16) | k.yPpem,
                            static_cast<uint64_t>(k.xx),
                            static_cast<uint64_t>(k.xy),
                            static_cast<uint64_t>(k.strength),
                            k.strikePixels,
                            (uint64_t{static_cast<uint8_t>(k.mode.hinting)} << 8) |
                                static_cast<uint8_t>(k.mode.antialias)};
  for (uint64_t p : parts) h = (h ^ p) * 1099511628211ull;
  return static_cast<size_t>(h);
}

const CachedGlyph& GlyphCache::get(FT_Face face, FT_UInt glyph, const GlyphStyle& style,
                                   bool bitmap) {
  // A face opened for its count of faces alone (a negative index) has no
  // size, and its glyphs no key: they take the plain road, and fail there.
  if (face->size == nullptr) {
    load(face, glyph, style, bitmap, &unkept_);
    return unkept_;
  }
  const FT_Size_Metrics& m = face->size->metrics;
  GlyphTransform t = glyph_transform(style.italic, style.widthScale);
  const Key key{glyph, m.x_scale, m.y_scale, m.x_ppem, m.y_ppem, t.xx, t.xy,
                style.bold ? bold_strength(face, style.boldStrength) : 0, style.strikePixels,
                style.mode};
  auto found = entries_.find(key);
  if (found != entries_.end()) return *found->second;

  std::unique_ptr<CachedGlyph> entry(new (std::nothrow) CachedGlyph());
  if (!entry) {
    load(face, glyph, style, bitmap, &unkept_);
    return unkept_;
  }
  load(face, glyph, style, bitmap, entry.get());
  // Every entry counts, not only its pixels: glyphs without a bitmap (a
  // space, one that failed) at ever new sizes must not grow the cache
  // without end either.
  const size_t bytes = entry->pixels.size() + sizeof(CachedGlyph) + sizeof(Key);
  if (entry->unrendered || entry->transient ||
      (entry->loaded && entry->bitmap.buffer != nullptr && entry->pixels.empty())) {
    // Too large to keep: served from the slot, until the next load.
    unkept_ = std::move(*entry);
    return unkept_;
  }
  if (keptBytes_ + bytes > kBudgetBytes) clear();
  try {
    CachedGlyph& kept = *entries_.emplace(key, std::move(entry)).first->second;
    keptBytes_ += bytes;
    return kept;
  } catch (const std::bad_alloc&) {
    // No room for the entry: the glyph still draws, from the slot.
    load(face, glyph, style, bitmap, &unkept_);
    return unkept_;
  }
}

void GlyphCache::clear() {
  entries_.clear();
  unkept_ = CachedGlyph();
  keptBytes_ = 0;
}

void GlyphCache::settle_size(FT_Face face) {
  hintedSinceSet_ = true;  // what the caller does next may hint
  if (pendingPixels_ == 0) return;
  if (pendingAgain_ && stateless_ < 0) stateless_ = glyph_programs_leave_no_state(face) ? 1 : 0;
  if (!pendingAgain_ || stateless_ == 0) FT_Set_Pixel_Sizes(face, 0, pendingPixels_);
  pendingPixels_ = 0;
  pendingAgain_ = false;
}

void GlyphCache::load(FT_Face face, FT_UInt glyph, const GlyphStyle& style, bool bitmap,
                      CachedGlyph* entry) {
  settle_size(face);
  *entry = CachedGlyph();
  if (style.strikePixels != 0) {
    load_from_strike(face, glyph, style.strikePixels, entry);
    return;
  }
  const FT_Int32 flags = outline_load_flags(style.mode);
  if (prepare_glyph(face, glyph, style.italic, style.widthScale, flags) != 0) return;
  const FT_GlyphSlot slot = face->glyph;
  entry->loaded = true;
  entry->advanceX = slot->advance.x;
  entry->advanceY = slot->advance.y;
  // What measuring reads: the box of the plain outline, before any
  // emboldening.
  preset_box_pixels(flags, slot->bitmap, &entry->boxWidth, &entry->boxRows);
  entry->boxLeft = slot->bitmap_left;
  entry->boxTop = slot->bitmap_top;
  // Too large to keep: measuring needs the box alone, and drawing, which
  // comes only once the line's memory has been granted, renders it then.
  // Emboldening grows the coverage past the plain box, so a bold glyph
  // is bounded once emboldened: rendered now, one just under the limit
  // plain would be too large to keep and made again when drawn.
  embolden_prepared_glyph(face, style);
  const bool subpixels = style.mode.antialias != Antialias::kGray &&
                         style.mode.antialias != Antialias::kMono;
  const uint64_t perPixel = subpixels ? 3 : 1;
  if (!bitmap && (uint64_t{entry->boxRows} * entry->boxWidth * perPixel > kMaxKeptBitmapBytes ||
                  (style.bold && coverage_bytes_bound(face) > kMaxKeptBitmapBytes / perPixel))) {
    entry->unrendered = true;
    return;
  }
  render_prepared_glyph(face, outline_render_mode(style.mode));
  entry->bitmap = slot->bitmap;
  entry->bitmapLeft = slot->bitmap_left;
  entry->bitmapTop = slot->bitmap_top;
  const FT_Bitmap& bm = slot->bitmap;
  if (style.mode.antialias != Antialias::kGray) {
    // 1-bit and subpixel bitmaps are kept in the blend's own layout, always
    // copied; one too large to keep lasts until the next lookup.
    try {
      if (!keep_mode_bitmap(bm, style.mode.antialias, &entry->pixels, &entry->bitmap)) {
        entry->pixels.clear();
        entry->bitmap.buffer = nullptr;
      }
    } catch (const std::bad_alloc&) {
      entry->pixels.clear();
      entry->bitmap.buffer = nullptr;  // drawn as a glyph that does not render
    }
    entry->transient = entry->pixels.size() > kMaxKeptBitmapBytes;
    return;
  }
  if (bm.buffer == nullptr || bm.rows == 0 || bm.width == 0) {
    entry->bitmap.buffer = nullptr;
    return;
  }
  const size_t row = bm.pitch < 0 ? static_cast<size_t>(-static_cast<int64_t>(bm.pitch))
                                  : static_cast<size_t>(bm.pitch);
  const size_t bytes = row * bm.rows;
  if (bytes > kMaxKeptBitmapBytes || bm.pitch < 0) return;  // stays in the slot
  try {
    entry->pixels.assign(bm.buffer, bm.buffer + bytes);
  } catch (const std::bad_alloc&) {
    return;  // stays in the slot
  }
  entry->bitmap.buffer = entry->pixels.data();
}

void GlyphCache::load_from_strike(FT_Face face, FT_UInt glyph, uint32_t pixels,
                                  CachedGlyph* entry) {
  StrikeGlyph info;
  try {
    if (load_strike_glyph(face, glyph, pixels, &info, &entry->pixels) != 0) return;
  } catch (const std::bad_alloc&) {
    return;  // as a glyph that does not load
  }
  entry->loaded = true;
  entry->advanceX = info.advanceX;
  entry->advanceY = info.advanceY;
  // The scaled bitmap is both the box measured and the pixels drawn.
  entry->boxRows = entry->bitmap.rows = info.rows;
  entry->boxWidth = entry->bitmap.width = info.width;
  entry->boxLeft = entry->bitmapLeft = info.left;
  entry->boxTop = entry->bitmapTop = info.top;
  entry->bitmap.pitch = static_cast<int>(info.width * (info.pixelMode == FT_PIXEL_MODE_BGRA ? 4 : 1));
  entry->bitmap.pixel_mode = info.pixelMode;
  entry->bitmap.num_grays = 256;
  entry->bitmap.buffer = entry->pixels.empty() ? nullptr : entry->pixels.data();
}
