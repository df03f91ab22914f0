// Plain values of text setting, shared by the engine and whoever only
// passes its results on: rectangles in pixels, glyphs of a set line, the
// options of shaped lines, the bytes of a font file, why a measurement
// failed, and the ways of rendering (hinting, anti-aliasing, ink blend).
// Nothing here needs FreeType or the engine (render/FontRenderer.h); a module
// that only reads or forwards these values includes this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

/// How shaped lines are set. Empty members are guessed from the text.
struct ShapeOptions {
  std::string features;   ///< comma-separated settings: kern,-liga,ss01,+smcp,aalt=2
  std::string script;     ///< ISO 15924 code (Latn, Arab, Deva) for every run
  std::string language;   ///< BCP 47 tag (en, ar, hi)
  std::string direction;  ///< paragraph direction ltr or rtl, or vertical ttb or btt
};

/// One glyph of a set line, in visual order. Positions and advances are in
/// 1/64 pixel with y pointing up; the cluster is the index of the first
/// character the glyph stands for (a surrogate pair is one character).
struct ShapedGlyph {
  uint32_t glyph;
  uint32_t cluster;
  int32_t xOffset, yOffset;
  int32_t xAdvance, yAdvance;
};

/// A rectangle in pixels: top-left corner, width and height.
struct TextRect {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
};

/// The bytes of a font file in one allocation of their size, to be handed to
/// a FontRenderer, which keeps them without a copy.
struct FontBytes {
  std::unique_ptr<unsigned char[]> data;
  uint32_t size = 0;
  /// In place of `data`: `size` bytes that another owner holds (a mapped
  /// file), kept alive by `keeper` for as long as the renderer reads them.
  const unsigned char* borrowed = nullptr;
  std::shared_ptr<const void> keeper;
  /// The bytes, whichever way they are held.
  const unsigned char* bytes() const { return data ? data.get() : borrowed; }
};

/// Why the last measureText returned false.
enum class MeasureFailure {
  kNone,      ///< it did not fail
  kNoText,    ///< null text, or no face
  kGlyph,     ///< a glyph does not load: the font is broken, or holds it in no form drawn here
  kTooLarge,  ///< the line's box passes the 32-bit range of a TextRect
};

/// How outlines are hinted before they are rasterised.
enum class Hinting : uint8_t {
  kFull,   ///< the font's own hints, FreeType's default loading (the default)
  kLight,  ///< light hinting: vertical only (FreeType's light target)
  kAuto,   ///< FreeType's auto-hinter instead of the font's hints
  kNone,   ///< no hinting: the outline as designed, scaled
};

/// How outlines become pixels.
enum class Antialias : uint8_t {
  kGray,    ///< 256 levels of coverage (the default)
  kMono,    ///< 1 bit: every pixel fully covered or not at all
  kLcd,     ///< horizontal subpixels in the order red, green, blue
  kLcdBgr,  ///< horizontal subpixels in the order blue, green, red
  kLcdV,    ///< vertical subpixels, red on top
};

/// One way of rendering a font: its hinting and its anti-aliasing. The
/// default is what FreeType does without being asked.
struct RenderMode {
  Hinting hinting = Hinting::kFull;
  Antialias antialias = Antialias::kGray;
  bool operator==(const RenderMode& o) const {
    return hinting == o.hinting && antialias == o.antialias;
  }
  bool operator!=(const RenderMode& o) const { return !(*this == o); }
};

/// How text is laid onto the pixels under it.
enum class InkBlend : uint8_t {
  /// The ink is added: q = p + ink x coverage, which brightens a dark
  /// background (the default white text on the dark line).
  kAdd,
  /// The ink is laid over: q = ink x coverage + p x (1 - alpha x coverage),
  /// which draws any colour, dark ones too, on any background.
  kOver,
};

/// One entry of a face's character map: a character and the glyph it gives.
struct CharGlyph {
  uint32_t code;   ///< the character (a Unicode code point for a Unicode map)
  uint32_t glyph;  ///< its glyph index, never 0
};

/// A glyph's metrics: in font units as the font gives them, and in pixels
/// at the renderer's size as a plain line loads it.
struct GlyphFacts {
  uint32_t units_per_em = 0;  ///< 0 for a face without outlines
  int32_t advance = 0;        ///< font units
  int32_t left_bearing = 0;   ///< the outline's left edge from the origin
  int32_t right_bearing = 0;  ///< from the outline's right edge to the advance
  int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;  ///< the outline's box (y up)
  int32_t advance_px = 0;     ///< 1/64 pixel at the size
  TextRect box_px{0, 0, 0, 0};  ///< the bitmap's box: x from the origin, y its top above the baseline
};
