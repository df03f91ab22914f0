// The glyphs of one face, each loaded and rasterised once per size, style
// and transform, private to render/: measuring and drawing both read them
// from here, so a line that is measured and then drawn, and every later
// line at the same size, loads a glyph it has seen before no more.
//
// An entry holds what measureText reads of the plain outline (its advance
// and the box rendering it would give) and what renderText blends: the
// coverage bitmap of the outline emboldened when the style is bold, byte
// for byte as FreeType rendered it in the style's mode (render/mode_flags.h
// says how 1-bit and subpixel bitmaps are kept). The key is the glyph index with the
// face's scale, the transform, the emboldening strength and the render mode
// (hinting and anti-aliasing), so entries made at one size, style or mode
// are never served at another; the owner clears the
// cache when the face's outlines change (another variable-font instance).
//
// A face without outlines keeps, instead, the strike's bitmap scaled to the
// size asked for (render/strike.h, load_strike_glyph), as coverage or
// as colour, its own bytes; the size asked for is part of the key.
//
// Memory is bounded: bitmaps above kMaxKeptBitmapBytes are not kept (the
// entry then points at the face's glyph slot and lasts until the next
// lookup), and when the kept bitmaps and entries pass kBudgetBytes the
// cache starts over. Entries returned stay valid until the next lookup.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/glyph_raster.h"

/// One glyph as measuring and drawing need it.
struct CachedGlyph {
  bool loaded = false;  ///< the outline loaded (else nothing below is set)
  FT_Pos advanceX = 0;  ///< the slot's advance, 26.6
  FT_Pos advanceY = 0;
  uint32_t boxRows = 0;   ///< the plain outline's box: rows and width ...
  uint32_t boxWidth = 0;
  int32_t boxLeft = 0;    ///< ... its left bearing ...
  int32_t boxTop = 0;     ///< ... and its top above the baseline
  FT_Bitmap bitmap{};     ///< the rendered coverage; its buffer may be null
  int32_t bitmapLeft = 0;  ///< the rendered bitmap's left bearing
  int32_t bitmapTop = 0;   ///< the rendered bitmap's top above the baseline
  std::vector<unsigned char> pixels;  ///< the kept copy bitmap.buffer points into
  bool unrendered = false;  ///< loaded for its box alone (too large to render when measuring)
  bool transient = false;   ///< its own bytes, but too many to keep past the next lookup
};

class GlyphCache {
 public:
  /// Bitmaps larger than this are drawn from the slot instead of kept.
  static constexpr size_t kMaxKeptBitmapBytes = size_t{1} << 20;
  /// Kept bytes (bitmaps and entries) past which the cache starts over.
  static constexpr size_t kBudgetBytes = size_t{32} << 20;

  /// The glyph at the face's current size in `style`, loaded and rendered
  /// on its first request. Without `bitmap` (measuring), a glyph too large
  /// to keep is loaded for its box alone and not rendered: its coverage,
  /// which can take far more memory than a line may, is made only when it
  /// is drawn.
  const CachedGlyph& get(FT_Face face, FT_UInt glyph, const GlyphStyle& style,
                         bool bitmap = true);

  /// Forgets every entry.
  void clear();

  /// Puts off asking the face again for the pixel size it already has:
  /// FT_Set_Pixel_Sizes(face, 0, pixels) is made before the next glyph this
  /// cache loads (or at settle_size), not now. Such a request changes no
  /// metric, but the font's size program then runs again before the next
  /// hinted glyph, which takes longer than loading a few glyphs; a line
  /// whose glyphs are all kept loads none, so it never pays for it, while
  /// every glyph that is loaded still sees the state it saw before.
  void request_size(uint32_t pixels) {
    pendingPixels_ = pixels;
    pendingAgain_ = false;
  }
  /// request_size for the size the face has had since it was last set,
  /// which is not made at all when nothing can have been hinted since then
  /// or when no glyph program of the face can leave hinting state behind
  /// (render/twilight.h). That is found out once, the first time such a
  /// request would be made: a job whose later lines load no glyph never
  /// reads the face's tables.
  void request_size_again(uint32_t pixels) {
    if (!hintedSinceSet_ || stateless_ == 1) return;
    pendingPixels_ = pixels;
    pendingAgain_ = true;
  }
  /// The face has just been set to a size by its owner: no request is
  /// pending, and no glyph has been hinted at it yet.
  void size_was_set() {
    pendingPixels_ = 0;
    pendingAgain_ = false;
    hintedSinceSet_ = false;
  }
  /// Makes the request put off by request_size, if one is pending. Called
  /// before anything that may hint a glyph of the face (this cache's loads,
  /// shaping).
  void settle_size(FT_Face face);

 private:
  struct Key {
    FT_UInt glyph;
    FT_Fixed xScale, yScale;
    FT_UShort xPpem, yPpem;
    FT_Fixed xx, xy;    // the transform's varying terms
    FT_Pos strength;    // emboldening, 0 when not bold
    uint32_t strikePixels;  // the size a strike is scaled to, 0 for outlines
    RenderMode mode;        // hinting and anti-aliasing
    bool operator==(const Key& o) const;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };

  void load(FT_Face face, FT_UInt glyph, const GlyphStyle& style, bool bitmap,
            CachedGlyph* entry);
  /// A face without outlines: the glyph from its selected strike, scaled
  /// to `pixels`, kept in the entry's own bytes.
  void load_from_strike(FT_Face face, FT_UInt glyph, uint32_t pixels, CachedGlyph* entry);

  std::unordered_map<Key, std::unique_ptr<CachedGlyph>, KeyHash> entries_;
  CachedGlyph unkept_;  // a glyph too large to keep, as the slot holds it
  size_t keptBytes_ = 0;
  uint32_t pendingPixels_ = 0;  // the size request put off, 0 for none
  bool pendingAgain_ = false;   // it asks for the size the face has
  // A glyph may have been hinted since the face was last set to its size
  // (settle_size was called since size_was_set).
  bool hintedSinceSet_ = true;
  // Whether the face's glyph programs can leave hinting state behind for
  // later glyphs: -1 not yet known, 0 they may, 1 not. A cache serves one
  // face for its whole life.
  int stateless_ = -1;
};
