// FontRenderer: FreeType face, measurement and rasterisation of one line.
//
// Measurement and rasterisation walk the text with the same three steps:
// glyph preparation (transform, load), the pen step (advance, letter
// spacing, neighbour kerning) and the line height rule. The pixels of each
// clipped glyph bitmap are blended by render/glyph_blend.
#include "render/FontRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "imgkit/rgbimg.h"
#include "render/glyph_blend.h"
#include "render/glyph_cache.h"
#include "render/glyph_draw.h"
#include "render/glyph_raster.h"
#include "render/shaper.h"
#include "render/shaper_link.h"
#include "render/strike.h"

// The glyph index of each character of a plain line, and the kerning of
// each glyph with the one set after it: what the character map and the
// kerning table give at the face's size, whichever pass reads them.
struct PlainStep {
  FT_UInt glyph;
  bool kerned;     // a pair with a following glyph, and the table answered
  int64_t kernX;   // whole pixels (FT_KERNING_DEFAULT is fitted to them)
  int64_t kernY;
};

// The steps of the last plain line, so that drawing a line right after
// measuring it reads neither table again. Valid for the text under the
// settings serial it was made at (a size or variation changes both).
struct PlainLine {
  std::u16string text;
  uint64_t settings = 0;
  std::vector<PlainStep> steps;
  // How far the line is moved right so that no ink starts left of it, as
  // the last walk of its boxes found it, and the style that walk had (the
  // boxes change with the slant and the width scale).
  bool shiftKnown = false;
  bool italic = false;
  float widthScale = 1.0f;
  int32_t letterSpacing = 0;
  int64_t shift = 0;
};

namespace {

// A drawn box's side, kept to the range of a TextRect.
inline int32_t clamp_to_int32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

// Truncation toward zero of a non-negative product; through 64 bits so that
// a wrapped extent near 2^32 widened past it stays defined.
inline uint32_t truncate_to_u32(float v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

inline uint32_t text_length(const char16_t* text) {
  uint32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The magnitude of a letter spacing, which the box takes on both sides.
inline uint32_t spacing_width(int32_t spacing) {
  return static_cast<uint32_t>(spacing < 0 ? -int64_t{spacing} : int64_t{spacing});
}

// Midpoint of the tallest glyph value M and the baseline distance P, the odd
// half pixel going toward M.
inline int64_t line_height(int64_t m, int64_t p) {
  return m >= p ? m - (m - p) / 2 : m + (p - m) / 2;
}

}  // namespace

namespace {

// A private copy of caller-owned bytes: FreeType reads the face lazily from
// its memory for the face's whole life, so the bytes live until the
// destructor.
FontBytes copy_font_bytes(const unsigned char* data, uint32_t length) {
  FontBytes bytes;
  if (data != nullptr && length != 0) {
    bytes.data.reset(new unsigned char[length]);
    std::memcpy(bytes.data.get(), data, length);
    bytes.size = length;
  }
  return bytes;
}

}  // namespace

std::shared_ptr<FontLibrary> FontLibrary::create() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return nullptr;
  return std::shared_ptr<FontLibrary>(new FontLibrary(lib));
}

FontLibrary::~FontLibrary() { FT_Done_FreeType(library_); }

FontRenderer::FontRenderer(const unsigned char* data, uint32_t length, long faceIndex,
                           std::shared_ptr<FontLibrary> shared)
    : FontRenderer(copy_font_bytes(data, length), faceIndex, std::move(shared)) {}

FontRenderer::FontRenderer(FontBytes bytes, long faceIndex, std::shared_ptr<FontLibrary> shared)
    : face_(nullptr),
      library_(nullptr),
      size_(12),
      color_(0xFFFFFFFFu),
      kerning_(false),
      loaded_(false),
      letterSpacing_(0),
      bold_(false),
      boldStrength_(2.8f),
      italic_(false),
      widthScale_(1.0f),
      fontData_(nullptr),
      fontDataLength_(0),
      glyphCache_(new GlyphCache()),
      sharedLibrary_(std::move(shared)) {
  if (bytes.data && bytes.size != 0) {
    fontDataLength_ = bytes.size;
    fontData_ = bytes.data.release();
  } else if (bytes.borrowed != nullptr && bytes.keeper && bytes.size != 0) {
    fontDataLength_ = bytes.size;
    fontData_ = bytes.borrowed;
    fontKeeper_ = std::move(bytes.keeper);
  }
  open_face(faceIndex);
}

void FontRenderer::open_face(long faceIndex) {
  FT_Library lib = sharedLibrary_ ? sharedLibrary_->get() : nullptr;
  FT_Face newFace = nullptr;
  if ((lib != nullptr || FT_Init_FreeType(&lib) == 0) && fontData_ != nullptr) {
    if (FT_New_Memory_Face(lib, fontData_, static_cast<FT_Long>(fontDataLength_), faceIndex,
                           &newFace) == 0) {
      loaded_ = true;
    }
  }
  if (lib != nullptr) library_ = lib;
  if (newFace != nullptr) {
    face_ = newFace;
    kerning_ = FT_HAS_KERNING(newFace);
    // FreeType takes a Unicode map where the face has one and else none; a
    // symbol-encoded font's one map then reaches no glyph at all. Its
    // characters are those of that map (U+F020 to U+F0FF as a rule).
    if (face_->charmap == nullptr) FT_Select_Charmap(face_, FT_ENCODING_MS_SYMBOL);
    set_face_size(size_);
  }
}

FontRenderer::~FontRenderer() {
  shaper_.reset();  // it holds a reference to the face
  if (face_ != nullptr) {
    FT_Done_Face(face_);
    face_ = nullptr;
  }
  if (library_ != nullptr && !sharedLibrary_) FT_Done_FreeType(library_);
  library_ = nullptr;
  if (!fontKeeper_) delete[] fontData_;
}

bool FontRenderer::loaded() const { return loaded_; }

const char* FontRenderer::familyName() const { return face_ ? face_->family_name : nullptr; }

const char* FontRenderer::styleName() const { return face_ ? face_->style_name : nullptr; }

long FontRenderer::faceCount() const { return face_ ? static_cast<long>(face_->num_faces) : 0; }

bool FontRenderer::drawsStrikes() const { return face_ != nullptr && uses_strikes(face_); }

void FontRenderer::setSize(uint32_t pixels) {
  // From 8 up the size is kept for the baseline and the line height, so the
  // glyphs stand on the baseline of the size they are drawn at. Smaller
  // sizes are not kept, yet the face is still set to them.
  if (pixels >= 8) size_ = pixels;
  if (face_ != nullptr) set_face_size(pixels);
  if (shaper_) shaper_->faceChanged();
  ++settingsSerial_;
}

void FontRenderer::set_face_size(uint32_t pixels) {
  // A face without outlines has only the sizes of its strikes: the nearest
  // one is selected and its bitmaps scaled to the size asked for.
  if (uses_strikes(face_)) {
    strikePixels_ = select_nearest_strike(face_, pixels) ? pixels : 0;
    requestedPixels_ = 0;
    return;
  }
  strikePixels_ = 0;
  // Every line sets its size again, mostly the one the face has. The
  // request waits for the first glyph the line has to load, and is not
  // made where no glyph program can have changed the hinting state since
  // the face was last asked.
  if (pixels != 0 && pixels == requestedPixels_) {
    glyphCache_->request_size_again(pixels);
    return;
  }
  requestedPixels_ = FT_Set_Pixel_Sizes(face_, 0, pixels) == 0 ? pixels : 0;
  glyphCache_->size_was_set();
}

GlyphStyle FontRenderer::glyph_style() const {
  // Strikes draw the same in every mode, from the same kept glyphs.
  return GlyphStyle{italic_, widthScale_, bold_, boldStrength_, strikePixels_,
                    strikePixels_ != 0 ? RenderMode{} : renderMode_};
}

void FontRenderer::setColor(uint32_t c) { color_ = c; }

void FontRenderer::dropGlyphs() { glyphCache_->clear(); }

void FontRenderer::setBold(bool on) { bold_ = on; }

void FontRenderer::setItalic(bool on) { italic_ = on; }

// The character that starts at text[i] of n code units, and how many units
// it takes: a high surrogate followed by a low one is one character above
// U+FFFF; any other unit, a lone surrogate included, stands for itself.
static uint32_t char_at(const char16_t* text, uint32_t i, uint32_t n, uint32_t* units) {
  const uint32_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
    *units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
  }
  *units = 1;
  return c;
}

namespace {

// The steps of `text` (n code units): one per character, a surrogate pair
// being one.
// With `indices`, each code unit is a glyph index and no character map is
// asked.
void walk_line(FT_Face face, bool kerning, bool indices, const char16_t* text, uint32_t n,
               std::vector<PlainStep>* steps) {
  steps->clear();
  uint32_t units = 0;
  auto glyph_at = [&](uint32_t i) -> FT_UInt {
    if (indices) {
      units = 1;
      return text[i];
    }
    return FT_Get_Char_Index(face, char_at(text, i, n, &units));
  };
  FT_UInt next = n != 0 ? glyph_at(0) : 0;
  for (uint32_t i = 0; i < n;) {
    const FT_UInt glyph = next;
    i += units;
    const bool hasNext = i < n;
    next = hasNext ? glyph_at(i) : 0;
    PlainStep step{glyph, false, 0, 0};
    // The pair is this glyph and the next one, the two that stand side by
    // side, and the shift goes between them; so "AV" alone is kerned.
    if (kerning && hasNext) {
      FT_Vector k;
      k.x = 0;
      k.y = 0;
      if (FT_Get_Kerning(face, glyph, next, FT_KERNING_DEFAULT, &k) == 0) {
        step.kerned = true;
        step.kernX = k.x >> 6;
        step.kernY = k.y >> 6;
      }
    }
    steps->push_back(step);
  }
}

}  // namespace

const std::vector<PlainStep>& FontRenderer::plain_steps(const char16_t* text, uint32_t n) {
  if (!lastPlain_) lastPlain_.reset(new PlainLine);
  PlainLine& kept = *lastPlain_;
  if (kept.settings == settingsSerial_ && kept.text.size() == n &&
      std::char_traits<char16_t>::compare(kept.text.data(), text, n) == 0) {
    return kept.steps;
  }
  // Emptied first: should the walk throw half way, nothing stale is kept.
  kept.text.clear();
  kept.shiftKnown = false;
  walk_line(face_, kerning_, glyphIndices_, text, n, &kept.steps);
  kept.text.assign(text, n);
  kept.settings = settingsSerial_;
  return kept.steps;
}

// Pen step after one glyph: its advance (when it loaded), letter spacing,
// then the kerning of this glyph with the one set beside it. `startX` is
// where the line begins. The pen is 64-bit: a font's advances summed over a
// long line pass the 32-bit range long before they pass this one, and a
// wrapped pen would measure a line far wider than its box as narrow.
static void pen_step(int32_t letterSpacing, const PlainStep& step, const CachedGlyph& glyph,
                     int64_t startX, int64_t* penX, int64_t* penY) {
  if (glyph.loaded) {
    *penX += glyph.advanceX >> 6;
    *penY += glyph.advanceY >> 6;
    if (letterSpacing != 0 && *penX + letterSpacing > 0) *penX += letterSpacing;
  }
  if (step.kerned) {
    // A pair that pulls back further than the line has come stops at the
    // start. A pen that a negative letter spacing has already set left of
    // the start stays where it is: kerning moves it no further left.
    const int64_t kernedX = *penX + step.kernX;
    const int64_t limit = std::min<int64_t>(*penX, startX);
    *penX = kernedX >= limit ? kernedX : limit;
    *penY += step.kernY;
  }
}

bool FontRenderer::measureText(const char16_t* text, TextRect* rect) {
  *rect = TextRect{0, 0, 0, 0};
  missing_ = 0;
  failure_ = MeasureFailure::kNoText;
  failedGlyph_ = 0;
  largestGlyph_ = 0;
  lastBaseline_ = size_;
  if (text == nullptr) return false;
  if (face_ == nullptr || library_ == nullptr) return false;
  failure_ = MeasureFailure::kNone;
  if (shaping_) return measure_shaped(text, rect);

  const uint32_t n = text_length(text);
  const std::vector<PlainStep>& steps = plain_steps(text, n);
  int64_t penX = letterSpacing_ >= 0 ? letterSpacing_ : 0;
  int64_t penY = size_;
  int64_t left = 0;
  int64_t right = 0;
  int64_t tallest = 0;
  const GlyphStyle style = glyph_style();
  for (const PlainStep& step : steps) {
    if (step.glyph == 0) ++missing_;
    // The plain outline's box, whatever the style draws: measuring with
    // the drawing style's key lets the drawing find its glyphs ready.
    const CachedGlyph& glyph = glyphCache_->get(face_, step.glyph, style, false);
    // Nothing partial is reported: one glyph that fails fails the line.
    if (!glyph.loaded) return fail_glyph(step.glyph);
    note_glyph_box(glyph.boxWidth, glyph.boxRows);
    tallest = std::max(tallest, int64_t{glyph.boxRows} + glyph.boxTop);
    // The box holds the ink: each glyph's box at the pen plus its left
    // bearing; a glyph without ink (a space) widens it not.
    if (glyph.boxWidth != 0 && glyph.boxRows != 0) {
      left = std::min(left, penX + glyph.boxLeft);
      right = std::max(right, penX + glyph.boxLeft + glyph.boxWidth);
    }
    pen_step(letterSpacing_, step, glyph, 0, &penX, &penY);
  }
  keep_plain_shift(-left);
  return finish_measure(right - left, line_height(tallest, penY), rect);
}

int64_t FontRenderer::plain_shift(const char16_t* text, uint32_t n) {
  const std::vector<PlainStep>& steps = plain_steps(text, n);
  const PlainLine& kept = *lastPlain_;
  if (kept.shiftKnown && kept.italic == italic_ && kept.widthScale == widthScale_ &&
      kept.letterSpacing == letterSpacing_) {
    return kept.shift;
  }
  // The walk of measureText over the plain boxes, for their leftmost ink.
  int64_t penX = letterSpacing_ >= 0 ? letterSpacing_ : 0;
  int64_t penY = 0;
  int64_t left = 0;
  const GlyphStyle style = glyph_style();
  for (const PlainStep& step : steps) {
    const CachedGlyph& glyph = glyphCache_->get(face_, step.glyph, style, false);
    if (glyph.loaded && glyph.boxWidth != 0 && glyph.boxRows != 0) {
      left = std::min(left, penX + glyph.boxLeft);
    }
    pen_step(letterSpacing_, step, glyph, 0, &penX, &penY);
  }
  keep_plain_shift(-left);
  return -left;
}

void FontRenderer::keep_plain_shift(int64_t shift) {
  PlainLine& kept = *lastPlain_;
  kept.shiftKnown = true;
  kept.italic = italic_;
  kept.widthScale = widthScale_;
  kept.letterSpacing = letterSpacing_;
  kept.shift = shift;
}

void FontRenderer::note_glyph_box(uint32_t width, uint32_t rows) {
  // Emboldening widens the coverage on every side by its strength.
  uint64_t grow = 0;
  if (bold_) grow = 2 + static_cast<uint64_t>(static_cast<double>(size_) * boldStrength_ / 50.0);
  // Subpixel coverage takes three bytes a pixel.
  const Antialias aa = renderMode_.antialias;
  const uint64_t perPixel = aa == Antialias::kGray || aa == Antialias::kMono ? 1 : 3;
  largestGlyph_ = std::max(largestGlyph_, (width + grow) * (rows + grow) * perPixel);
}

bool FontRenderer::fail_glyph(uint32_t glyph) {
  failure_ = MeasureFailure::kGlyph;
  failedGlyph_ = glyph;
  return false;
}

bool FontRenderer::finish_measure(int64_t right, int64_t lineH, TextRect* rect) {
  // A box past the 32-bit range of a TextRect is no measurement: a line of
  // a font's widest advances, or one glyph thousands of ems tall.
  if (right > INT32_MAX || lineH > INT32_MAX || right < 0) {
    failure_ = MeasureFailure::kTooLarge;
    return false;
  }
  uint32_t w = static_cast<uint32_t>(right);
  uint32_t h = static_cast<uint32_t>(lineH);
  // Room for emboldening, whether or not bold is on: the glyphs measured
  // here are the plain outlines.
  if (boldStrength_ > 1.0f) {
    const float kw = 0.0016666667f * boldStrength_ + 1.0f;
    const float kh = boldStrength_ * 0.01f + 1.0f;
    w = truncate_to_u32(kw * static_cast<float>(w));
    h = truncate_to_u32(static_cast<float>(h) * kh);
  }
  if (h < size_) h = size_;
  const uint64_t wide = uint64_t{w} + (letterSpacing_ != 0 ? 2 * uint64_t{spacing_width(letterSpacing_)} : 0);
  if (wide > INT32_MAX || h > INT32_MAX) {
    failure_ = MeasureFailure::kTooLarge;
    return false;
  }
  *rect = TextRect{0, 0, static_cast<int32_t>(wide), static_cast<int32_t>(h)};
  return true;
}

bool FontRenderer::renderText(RgbImage** image, int32_t x, int32_t y, const char16_t* text,
                              TextRect* rect) {
  if (text == nullptr) return false;
  unsigned char* pixels = drawable_pixels(image, x, y);
  if (pixels == nullptr || library_ == nullptr || face_ == nullptr) return false;
  missing_ = 0;
  if (shaping_) return render_shaped(pixels, *image, x, y, text, rect);
  const RgbImage* img = *image;
  const uint32_t w = static_cast<uint32_t>(img->w());
  const uint32_t h = static_cast<uint32_t>(img->h());

  const uint32_t n = text_length(text);
  CoverageBlend job;
  job.depth = img->d();
  job.rowStride = static_cast<size_t>(w) * static_cast<size_t>(job.depth);
  coverage_ink(color_, job.ink);
  job.over = inkBlend_ == InkBlend::kOver;
  // Where the line's leftmost ink begins, as measureText finds it: the
  // whole line is moved right by that much.
  const int64_t shift = plain_shift(text, n);
  int64_t penX = x;
  if (letterSpacing_ != 0 && penX + letterSpacing_ > 0) penX += letterSpacing_;
  int64_t penY = int64_t{y} + size_;
  // A line without ink ends where its pen starts.
  int64_t right = penX;
  int64_t tallest = 0;
  const GlyphStyle style = glyph_style();

  for (const PlainStep& step : plain_steps(text, n)) {
    if (step.glyph == 0) ++missing_;
    // A glyph that fails to load draws nothing and does not move the pen,
    // but its kerning with the next glyph still applies.
    const CachedGlyph& glyph = glyphCache_->get(face_, step.glyph, style);
    if (glyph.loaded) {
      // A glyph that loads but fails to render keeps its place: its box
      // (what the slot reported) still counts and the pen still advances;
      // only its pixels, which FreeType did not make, are left out.
      const FT_Bitmap& bm = glyph.bitmap;
      const int64_t inkX = penX + shift + glyph.bitmapLeft;
      tallest = std::max(tallest, int64_t{bm.rows} + glyph.bitmapTop);
      if (bm.width != 0 && bm.rows != 0) right = std::max(right, inkX + bm.width);
      blend_glyph_bitmap(bm, inkX, penY - glyph.bitmapTop, job, pixels, w, h);
    }
    pen_step(letterSpacing_, step, glyph, x, &penX, &penY);
  }

  if (rect != nullptr) *rect = drawn_box(x, y, penY, right, tallest);
  return true;
}

TextRect FontRenderer::drawn_box(int32_t x, int32_t y, int64_t penY, int64_t right,
                                 int64_t tallest) const {
  int64_t lineH = line_height(tallest, penY - y);
  if (lineH < size_) lineH = size_;
  int64_t boxX = x, boxW = right - x;
  if (letterSpacing_ != 0) {
    boxX = int64_t{x} + letterSpacing_;
    boxW += 2 * int64_t{spacing_width(letterSpacing_)};
  }
  return TextRect{clamp_to_int32(boxX), y, clamp_to_int32(boxW), clamp_to_int32(lineH)};
}

bool FontRenderer::lineGlyphs(const char16_t* text, std::vector<ShapedGlyph>* glyphs) {
  glyphs->clear();
  if (text == nullptr || face_ == nullptr || library_ == nullptr) return false;
  const uint32_t n = text_length(text);
  if (shaping_) {
    shape_line(text, n, glyphs);
    return true;
  }
  // The plain walk of measureText: each glyph's advance is how far the pen
  // moves on after it, kerning and letter spacing included.
  int64_t penX = letterSpacing_ >= 0 ? letterSpacing_ : 0;
  int64_t penY = 0;
  uint32_t cluster = 0;
  const GlyphStyle style = glyph_style();
  for (const PlainStep& step : plain_steps(text, n)) {
    const int64_t x0 = penX, y0 = penY;
    const CachedGlyph& glyph = this->glyphCache_->get(face_, step.glyph, style, false);
    pen_step(letterSpacing_, step, glyph, 0, &penX, &penY);
    glyphs->push_back(ShapedGlyph{step.glyph, cluster, 0, 0,
                                  clamp_to_int32((penX - x0) * 64),
                                  clamp_to_int32(-(penY - y0) * 64)});
    ++cluster;
  }
  return true;
}
