// FontRenderer's shaped lines: the shaper picks and places the glyphs, and
// glyphs are drawn exactly as plain text draws them.
//
// Every glyph stands at its shaped pen position plus offset, rounded to the
// nearest pixel, with its bitmap at its own left bearing from there (marks
// and contextual forms rely on it). The baseline lies `size` below the
// line's top, as for plain lines, or further down when a glyph box rises
// higher. The line's box runs from the leftmost to the rightmost glyph box
// (glyphs without ink count for none), and from the higher of the size
// above the baseline and the highest glyph box down to the baseline or the
// lowest glyph box, whichever is lower; the whole line is moved right and
// down so that its leftmost box begins at the line's start and its highest
// box at its top.
#include <algorithm>
#include <climits>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "render/glyph_cache.h"
#include "render/glyph_draw.h"
#include "render/glyph_raster.h"
#include "render/shaper.h"
#include "render/shaper_link.h"

namespace {

// A shaped glyph's origin in whole pixels from the line's origin on the
// baseline, y pointing down.
struct Placed {
  FT_UInt glyph;
  int64_t x, y;
};

// 1/64 pixel to the nearest whole pixel (halves upward).
int64_t round64(int64_t v) { return (v + 32) >> 6; }

std::vector<Placed> place(const std::vector<ShapedGlyph>& glyphs) {
  std::vector<Placed> placed;
  placed.reserve(glyphs.size());
  int64_t penX = 0, penY = 0;
  for (const ShapedGlyph& g : glyphs) {
    placed.push_back(Placed{g.glyph, round64(penX + g.xOffset), -round64(penY + g.yOffset)});
    penX += g.xAdvance;
    penY += g.yAdvance;
  }
  return placed;
}

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

uint32_t count_missing(const std::vector<ShapedGlyph>& glyphs) {
  uint32_t n = 0;
  for (const ShapedGlyph& g : glyphs) n += g.glyph == 0 ? 1 : 0;
  return n;
}

}  // namespace

void FontRenderer::settle_face() {
  if (face_ != nullptr) glyphCache_->settle_size(face_);
}

void FontRenderer::shape_line(const char16_t* text, uint32_t n, std::vector<ShapedGlyph>* glyphs) {
  // The shaper reads the face as setSize left it.
  settle_face();
  shaper()->shape(text, n, widthScale_, glyphs);
  // A face without outlines is shaped at its strike's size; its positions
  // are scaled as its bitmaps are.
  const int64_t den = face_->size ? face_->size->metrics.y_ppem : 0;
  if (strikePixels_ == 0 || den <= 0) return;
  auto scale = [den, this](int32_t v) {
    const int64_t p = int64_t{v} * strikePixels_;
    return static_cast<int32_t>(p >= 0 ? (2 * p + den) / (2 * den) : -((-2 * p + den) / (2 * den)));
  };
  for (ShapedGlyph& g : *glyphs) {
    g.xOffset = scale(g.xOffset);
    g.yOffset = scale(g.yOffset);
    g.xAdvance = scale(g.xAdvance);
    g.yAdvance = scale(g.yAdvance);
  }
}

ShaperLink* FontRenderer::shaper() {
  if (!shaper_ && face_ != nullptr) shaper_.reset(new ShaperLink(face_));
  return shaper_.get();
}

void FontRenderer::setShaping(bool on) { shaping_ = on; }

bool FontRenderer::setShapeOptions(const ShapeOptions& options, std::string* error,
                                   std::vector<std::string>* absent) {
  if (absent) absent->clear();
  ShaperLink* s = shaper();
  // Without a face the options are only kept: there is nothing to shape.
  if (s == nullptr) {
    shapeOptions_ = options;
    return true;
  }
  if (!s->setOptions(options, error, absent)) return false;
  shapeOptions_ = options;
  ++settingsSerial_;
  return true;
}

bool FontRenderer::setVariations(const std::string& list, std::string* error) {
  ShaperLink* s = shaper();
  if (s == nullptr) {
    *error = "no font is loaded";
    return false;
  }
  ++settingsSerial_;
  // Other design coordinates, other outlines: no kept glyph stays true,
  // and the next size is asked for at once, as on a new face.
  glyphCache_->clear();
  settle_face();
  requestedPixels_ = 0;
  return s->setVariations(list, error);
}

bool FontRenderer::setNamedInstance(const std::string& name, std::string* error) {
  ShaperLink* s = shaper();
  if (s == nullptr) {
    *error = "no font is loaded";
    return false;
  }
  ++settingsSerial_;
  glyphCache_->clear();  // another instance, other outlines
  settle_face();
  requestedPixels_ = 0;
  return s->setNamedInstance(name, error);
}

bool FontRenderer::measure_shaped(const char16_t* text, TextRect* rect) {
  uint32_t n = 0;
  while (text[n] != 0) ++n;
  std::vector<ShapedGlyph> glyphs;
  shape_line(text, n, &glyphs);
  missing_ = count_missing(glyphs);
  int64_t left = 0, right = 0, top = 0, bottom = size_;
  const GlyphStyle style = glyph_style();
  for (const Placed& p : place(glyphs)) {
    // The plain outline's box, from the glyph the drawing will use too.
    const CachedGlyph& g = this->glyphCache_->get(face_, p.glyph, style, false);
    // Nothing partial is reported: one glyph that fails fails the line.
    if (!g.loaded) return fail_glyph(p.glyph);
    note_glyph_box(g.boxWidth, g.boxRows);
    // A glyph without ink (a space, a control shaped to nothing) widens no
    // box: a line of them measures 0 wide.
    if (g.boxWidth == 0 || g.boxRows == 0) continue;
    const int64_t gl = p.x + g.boxLeft;
    const int64_t gt = int64_t{size_} + p.y - g.boxTop;
    left = std::min(left, gl);
    right = std::max(right, gl + g.boxWidth);
    top = std::min(top, gt);
    bottom = std::max(bottom, gt + g.boxRows);
  }
  if (!lastShaped_) lastShaped_.reset(new ShapedLine);
  lastShaped_->text.assign(text, n);
  lastShaped_->settings = settingsSerial_;
  lastShaped_->italic = italic_;
  lastShaped_->widthScale = widthScale_;
  lastShaped_->glyphs = std::move(glyphs);
  lastShaped_->left = left;
  lastShaped_->top = top;
  // A box past the 32-bit range of a TextRect is no measurement.
  if (right - left > INT32_MAX || bottom - top > INT32_MAX) {
    failure_ = MeasureFailure::kTooLarge;
    return false;
  }
  lastBaseline_ = static_cast<uint32_t>(int64_t{size_} - top);
  uint32_t w = static_cast<uint32_t>(right - left);
  uint32_t h = static_cast<uint32_t>(bottom - top);
  // Room for emboldening, as for plain lines: the boxes are plain outlines.
  if (boldStrength_ > 1.0f) {
    const float kw = 0.0016666667f * boldStrength_ + 1.0f;
    const float kh = boldStrength_ * 0.01f + 1.0f;
    w = static_cast<uint32_t>(static_cast<uint64_t>(kw * static_cast<float>(w)));
    h = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<float>(h) * kh));
  }
  *rect = TextRect{0, 0, clamp32(w), clamp32(h)};
  return true;
}

bool FontRenderer::render_shaped(unsigned char* pixels, RgbImage* img, int32_t x, int32_t y,
                                 const char16_t* text, TextRect* rect) {
  uint32_t n = 0;
  while (text[n] != 0) ++n;
  const GlyphStyle style = glyph_style();
  std::vector<Placed> placed;
  // Where the leftmost plain box begins, as measureShaped finds it: the line
  // is moved right by that much. The line just measured in these settings
  // gives it, and its glyphs, as they were.
  int64_t left = 0, top = 0;
  const ShapedLine* kept = lastShaped_.get();
  if (kept && kept->settings == settingsSerial_ && kept->italic == italic_ &&
      kept->widthScale == widthScale_ && kept->text.compare(0, std::u16string::npos, text, n) == 0) {
    missing_ = count_missing(kept->glyphs);
    placed = place(kept->glyphs);
    left = kept->left;
    top = kept->top;
  } else {
    std::vector<ShapedGlyph> glyphs;
    shape_line(text, n, &glyphs);
    missing_ = count_missing(glyphs);
    placed = place(glyphs);
    for (const Placed& p : placed) {
      const CachedGlyph& g = this->glyphCache_->get(face_, p.glyph, style, false);
      if (g.loaded && g.boxWidth != 0 && g.boxRows != 0) {
        left = std::min(left, p.x + g.boxLeft);
        top = std::min(top, int64_t{size_} + p.y - g.boxTop);
      }
    }
  }

  const uint32_t w = static_cast<uint32_t>(img->w()), h = static_cast<uint32_t>(img->h());
  CoverageBlend job;
  job.depth = img->d();
  job.rowStride = static_cast<size_t>(w) * static_cast<size_t>(job.depth);
  coverage_ink(color_, job.ink);
  job.over = inkBlend_ == InkBlend::kOver;
  const int64_t originX = int64_t{x} - left, baseline = int64_t{y} + size_ - top;
  int64_t right = x, bottom = baseline;
  for (const Placed& p : placed) {
    const CachedGlyph& g = this->glyphCache_->get(face_, p.glyph, style);
    if (!g.loaded) continue;
    const FT_Bitmap& bm = g.bitmap;
    const int64_t gl = originX + p.x + g.bitmapLeft;
    const int64_t gt = baseline + p.y - g.bitmapTop;
    if (bm.width != 0 && bm.rows != 0) {
      right = std::max(right, gl + bm.width);
      bottom = std::max(bottom, gt + bm.rows);
    }
    blend_glyph_bitmap(bm, gl, gt, job, pixels, w, h);
  }
  if (rect != nullptr) *rect = TextRect{x, y, clamp32(right - x), clamp32(bottom - y)};
  return true;
}
