// FontRenderer: FreeType face, measurement and rasterisation of one line.
//
// Measurement and rasterisation walk the text with the same three steps:
// glyph preparation (transform, load), the pen step (advance, letter
// spacing, neighbour kerning) and the line height rule. Pixel arithmetic is
// single precision, each product formed left to right, so every build gives
// the same bytes.
#include "render/FontRenderer.h"

#include <FL/Fl_RGB_Image.H>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
// Eight pixels a step where the processor has 256-bit vectors; chosen at
// run time, so the build needs no instruction-set flag.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define GLYPHWICK_BLEND_AVX2 1
#include <immintrin.h>
#endif

namespace {

// 1/255 in single precision (bit pattern 0x3b808081).
constexpr float kByte = 1.0f / 255.0f;
// tan(15 degrees) in 16.16: the shear of synthetic italic.
constexpr FT_Fixed kItalicShear = 17560;

// Pen arithmetic wraps in 32 bits instead of overflowing: a broken font's
// absurd advances must not be undefined behaviour.
inline int32_t add_wrap(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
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

// Midpoint of the tallest glyph value M and the baseline distance P, the odd
// half pixel going toward M.
inline int32_t line_height(int32_t m, int32_t p) {
  const int64_t mm = m, pp = p;
  const int64_t h = mm >= pp ? mm - (mm - pp) / 2 : mm + (pp - mm) / 2;
  return static_cast<int32_t>(h);
}

// trunc(min(v, 1) * 255) for a non-negative v (here below 2.01). The clip
// moves after the product: for v >= 1, v * 255 >= 255 because rounding keeps
// order, and below 1 the product is the very same, so the byte is the same.
// An integer clip instead of a float compare lets the row loops vectorise
// without relaxing floating-point rules.
inline unsigned char to_byte(float v) {
  const int q = static_cast<int>(v * 255.0f);
  return static_cast<unsigned char>(q < 255 ? q : 255);
}

// Everything the rows of one glyph need, fixed before the row loop starts.
struct BlendJob {
  const unsigned char* coverage;  // first byte of the first blended row
  int pitch;
  unsigned char* pixels;  // image pixel of the first blended row and column
  size_t rowStride;       // image bytes per row
  int depth;
  int rows;     // blended rows (already clipped to the image)
  int columns;  // blended columns (already clipped to the image)
  float ink[4];  // per channel: colour x alpha (alpha itself for the last)
};

// One row of a depth-4 image: q = trunc(min(C*Ca*a + p*k, 1) * 255) for the
// colour bytes and trunc(min(a*Ca + p*k, 1) * 255) for alpha. C*Ca is
// hoisted into ink[]; a*Ca equals Ca*a exactly, so alpha uses the same form.
// A coverage of 0 adds exactly 0 and p*k*255 truncates back to p for every
// byte value, so such pixels are passed over.
#if defined(__SSE2__) || defined(_M_X64)
// One pixel: the four channels form the vector, the same single-precision
// operations in the same order as the scalar form, the clip done by the
// saturating packs (a sum below 2.01 gives at most 512, inside int16).
inline __m128i blend_px4(__m128 ink, __m128 a, __m128i p32) {
  const __m128 k = _mm_set1_ps(kByte);
  const __m128 v = _mm_add_ps(_mm_mul_ps(ink, a), _mm_mul_ps(_mm_cvtepi32_ps(p32), k));
  return _mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f)));
}

// Four pixels a step: one 16-byte load and store of image bytes and no test
// per pixel, which anti-aliased edges made unpredictable. A pixel of
// coverage 0 inside a group goes through the formula and comes out as it
// was (ink x 0 adds 0, and p x k x 255 truncates back to p for every byte),
// so only groups whose four coverage bytes are all 0 are passed over, which
// saves the work, not a change. The last columns go one pixel at a time.
inline void blend_row4(const BlendJob& job, const unsigned char* cov, unsigned char* px) {
  const __m128 ink = _mm_loadu_ps(job.ink);
  const __m128 k = _mm_set1_ps(kByte);
  const __m128i zero = _mm_setzero_si128();
  const int columns = job.columns;
  int c = 0;
  for (; c + 4 <= columns; c += 4) {
    int32_t cover;
    std::memcpy(&cover, cov + c, 4);
    if (cover == 0) continue;
    const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(cover), zero);
    const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(c16, zero)), k);
    unsigned char* p = px + 4 * c;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    const __m128i q0 = blend_px4(ink, _mm_shuffle_ps(a, a, 0x00), _mm_unpacklo_epi16(lo, zero));
    const __m128i q1 = blend_px4(ink, _mm_shuffle_ps(a, a, 0x55), _mm_unpackhi_epi16(lo, zero));
    const __m128i q2 = blend_px4(ink, _mm_shuffle_ps(a, a, 0xAA), _mm_unpacklo_epi16(hi, zero));
    const __m128i q3 = blend_px4(ink, _mm_shuffle_ps(a, a, 0xFF), _mm_unpackhi_epi16(hi, zero));
    const __m128i out = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
  }
  for (; c < columns; ++c) {
    if (cov[c] == 0) continue;
    const __m128 a = _mm_set1_ps(static_cast<float>(cov[c]) * kByte);
    int32_t word;
    std::memcpy(&word, px + 4 * c, 4);
    const __m128i p = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    __m128i q = blend_px4(ink, a, p);
    q = _mm_packs_epi32(q, q);
    q = _mm_packus_epi16(q, q);
    word = _mm_cvtsi128_si32(q);
    std::memcpy(px + 4 * c, &word, 4);
  }
}
#if defined(GLYPHWICK_BLEND_AVX2)
// The same as blend_row4, eight pixels a step: each 256-bit vector holds two
// pixels' four channels, with the same operations in the same order per
// lane (the instruction set has no fused multiply-add). The packs work
// within 128-bit halves, so the eight words come out as pixels 0, 2, 4, 6,
// 1, 3, 5, 7 and one permutation puts them back in order.
__attribute__((target("avx2"))) void blend_row4_avx2(const BlendJob& job,
                                                      const unsigned char* cov,
                                                      unsigned char* px) {
  const __m256 ink = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(job.ink));
  const __m256 k = _mm256_set1_ps(kByte);
  const __m256 full = _mm256_set1_ps(255.0f);
  const __m256i pair[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1),
                           _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                           _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5),
                           _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const int columns = job.columns;
  int c = 0;
  for (; c + 8 <= columns; c += 8) {
    int64_t cover;
    std::memcpy(&cover, cov + c, 8);
    if (cover == 0) continue;
    const __m256 a = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(cover))), k);
    unsigned char* p = px + 4 * c;
    __m256i q[4];
    for (int j = 0; j < 4; ++j) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * j));
      const __m256 pk = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), k);
      const __m256 v = _mm256_add_ps(_mm256_mul_ps(ink, _mm256_permutevar8x32_ps(a, pair[j])), pk);
      q[j] = _mm256_cvttps_epi32(_mm256_mul_ps(v, full));
    }
    const __m256i out =
        _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(out, order));
  }
  if (c < columns) {
    BlendJob rest = job;
    rest.columns = columns - c;
    blend_row4(rest, cov + c, px + 4 * c);
  }
}
#endif
#else
inline void blend_row4(const BlendJob& job, const unsigned char* cov, unsigned char* px) {
  const float i0 = job.ink[0], i1 = job.ink[1], i2 = job.ink[2], i3 = job.ink[3];
  for (int c = 0; c < job.columns; ++c) {
    if (cov[c] == 0) continue;
    const float a = static_cast<float>(cov[c]) * kByte;
    unsigned char* p = px + 4 * c;
    const float v0 = i0 * a + static_cast<float>(p[0]) * kByte;
    const float v1 = i1 * a + static_cast<float>(p[1]) * kByte;
    const float v2 = i2 * a + static_cast<float>(p[2]) * kByte;
    const float v3 = a * i3 + static_cast<float>(p[3]) * kByte;
    p[0] = to_byte(v0);
    p[1] = to_byte(v1);
    p[2] = to_byte(v2);
    p[3] = to_byte(v3);
  }
}
#endif

// Depth 3: the colour bytes of depth 4, no alpha byte.
inline void blend_row3(const BlendJob& job, const unsigned char* cov, unsigned char* px) {
  const float i0 = job.ink[0], i1 = job.ink[1], i2 = job.ink[2];
#pragma omp simd
  for (int c = 0; c < job.columns; ++c) {
    const float a = static_cast<float>(cov[c]) * kByte;
    unsigned char* p = px + 3 * c;
    const float v0 = i0 * a + static_cast<float>(p[0]) * kByte;
    const float v1 = i1 * a + static_cast<float>(p[1]) * kByte;
    const float v2 = i2 * a + static_cast<float>(p[2]) * kByte;
    p[0] = to_byte(v0);
    p[1] = to_byte(v1);
    p[2] = to_byte(v2);
  }
}

// Depth 1: one grey byte that takes the alpha-weighted coverage only.
inline void blend_row1(const BlendJob& job, const unsigned char* cov, unsigned char* px) {
  const float i3 = job.ink[3];
#pragma omp simd
  for (int c = 0; c < job.columns; ++c) {
    const float a = static_cast<float>(cov[c]) * kByte;
    const float v = a * i3 + static_cast<float>(px[c]) * kByte;
    px[c] = to_byte(v);
  }
}

template <void (*Row)(const BlendJob&, const unsigned char*, unsigned char*)>
void blend_rows(const BlendJob& job) {
  // Each bitmap row lands on its own image row, so the threads write
  // disjoint bytes. Small glyphs stay on the calling thread: starting a team
  // costs more than blending them, and far more when a core is taken by
  // another process.
  const bool threads = static_cast<uint64_t>(job.rows) * static_cast<uint64_t>(job.columns) >=
                       FontRenderer::kParallelBlendPixels;
  // A region whose if clause is false still sets up a team of one; a glyph
  // of a few hundred pixels costs less than that, so small glyphs take the
  // plain loop.
  if (!threads) {
    for (int r = 0; r < job.rows; ++r) {
      Row(job, job.coverage + static_cast<ptrdiff_t>(r) * job.pitch,
          job.pixels + static_cast<size_t>(r) * job.rowStride);
    }
    return;
  }
#pragma omp parallel for schedule(static) if (threads)
  for (int r = 0; r < job.rows; ++r) {
    Row(job, job.coverage + static_cast<ptrdiff_t>(r) * job.pitch,
        job.pixels + static_cast<size_t>(r) * job.rowStride);
  }
}

}  // namespace

FontRenderer::FontRenderer(const unsigned char* data, uint32_t length, long faceIndex)
    : face(nullptr),
      library(nullptr),
      size(12),
      color(0xFFFFFFFFu),
      kerning(false),
      isLoaded(false),
      letterSpacing(0),
      bold(false),
      boldStrength(2.8f),
      italic(false),
      widthScale(1.0f),
      fontData(nullptr),
      fontDataLength(0) {
  FT_Library lib = nullptr;
  FT_Face newFace = nullptr;
  if (FT_Init_FreeType(&lib) == 0 && data != nullptr && length != 0) {
    // FreeType reads the face lazily from this memory for the face's whole
    // life, so the copy lives until the destructor.
    fontDataLength = length;
    fontData = new unsigned char[length];
    std::memcpy(fontData, data, length);
    if (FT_New_Memory_Face(lib, fontData, static_cast<FT_Long>(length), faceIndex, &newFace) ==
        0) {
      isLoaded = true;
    }
  }
  if (lib != nullptr) library = lib;
  if (newFace != nullptr) {
    face = newFace;
    kerning = FT_HAS_KERNING(newFace);
    FT_Set_Pixel_Sizes(newFace, 0, size);
  }
}

FontRenderer::~FontRenderer() {
  if (face != nullptr) {
    FT_Done_Face(face);
    face = nullptr;
  }
  if (library != nullptr) {
    FT_Done_FreeType(library);
    library = nullptr;
  }
  delete[] fontData;
}

bool FontRenderer::loaded() const { return isLoaded; }

const char* FontRenderer::familyName() const { return face ? face->family_name : nullptr; }

const char* FontRenderer::styleName() const { return face ? face->style_name : nullptr; }

void FontRenderer::setSize(uint32_t pixels) {
  // Sizes of 8 and below are not kept for the baseline and the line height,
  // yet the face is still set to them.
  if (pixels > 8) size = pixels;
  if (face != nullptr) FT_Set_Pixel_Sizes(face, 0, pixels);
}

void FontRenderer::setColor(uint32_t c) { color = c; }

void FontRenderer::setBold(bool on) { bold = on; }

void FontRenderer::setItalic(bool on) { italic = on; }

// Glyph preparation: the face's transform carries the width scale and the
// italic shear (the shear leaves the advance alone), then the glyph is
// loaded as an outline, unrendered. Non-zero means it failed to load; an
// unmapped code is no failure, it loads the missing-glyph box.
static FT_Error prepare_glyph(FT_Face face, FT_ULong code, bool italic, float widthScale) {
  FT_Matrix matrix;
  matrix.xx = static_cast<FT_Fixed>(widthScale * 65536.0f);
  matrix.xy = italic ? kItalicShear : 0;
  matrix.yx = 0;
  matrix.yy = 0x10000;
  FT_Set_Transform(face, &matrix, nullptr);
  return FT_Load_Char(face, code, FT_LOAD_NO_BITMAP);
}

// Pen step after glyph i of n: advance, letter spacing, neighbour kerning.
static void pen_step(FT_Face face, bool kerning, int32_t letterSpacing, const char16_t* text,
                     uint32_t i, uint32_t n, bool advance, int32_t* penX, int32_t* penY) {
  if (advance) {
    *penX = add_wrap(*penX, face->glyph->advance.x >> 6);
    *penY = add_wrap(*penY, face->glyph->advance.y >> 6);
    if (letterSpacing != 0 && static_cast<int64_t>(*penX) + letterSpacing > 0) {
      *penX = add_wrap(*penX, letterSpacing);
    }
  }
  // The pair is formed by the neighbours of this glyph, not by the glyph and
  // the next one, and it moves the pen after this glyph's advance: so there
  // is no kerning after the first glyph, after the last two, or in texts of
  // three code units or fewer.
  if (kerning && n > 3 && i != 0 && i + 2 < n) {
    const FT_UInt left = FT_Get_Char_Index(face, text[i - 1]);
    const FT_UInt right = FT_Get_Char_Index(face, text[i + 1]);
    FT_Vector k;
    k.x = 0;
    k.y = 0;
    // FT_KERNING_DEFAULT is already fitted to whole pixels.
    if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &k) == 0) {
      *penX = add_wrap(*penX, k.x >> 6);
      *penY = add_wrap(*penY, k.y >> 6);
    }
  }
}

bool FontRenderer::measureText(const char16_t* text, TextRect* rect) {
  *rect = TextRect{0, 0, 0, 0};
  if (text == nullptr) return false;
  if (face == nullptr || library == nullptr) return false;

  const uint32_t n = text_length(text);
  int32_t penX = letterSpacing >= 0 ? letterSpacing : 0;
  int32_t penY = static_cast<int32_t>(size);
  uint32_t right = 0;
  int32_t tallest = 0;
  const FT_GlyphSlot slot = face->glyph;
  for (uint32_t i = 0; i < n; ++i) {
    // Nothing partial is reported: one glyph that fails fails the line.
    if (prepare_glyph(face, text[i], italic, widthScale) != 0) return false;
    // The box is taken to start at the pen, not at pen plus left bearing.
    tallest = std::max(tallest, static_cast<int32_t>(slot->bitmap.rows +
                                                     static_cast<uint32_t>(slot->bitmap_top)));
    right = std::max(right, static_cast<uint32_t>(penX) + slot->bitmap.width);
    pen_step(face, kerning, letterSpacing, text, i, n, true, &penX, &penY);
  }

  uint32_t w = right;
  uint32_t h = static_cast<uint32_t>(line_height(tallest, penY));
  // Room for emboldening, whether or not bold is on: the glyphs measured
  // here are the plain outlines.
  if (boldStrength > 1.0f) {
    const float kw = 0.0016666667f * boldStrength + 1.0f;
    const float kh = boldStrength * 0.01f + 1.0f;
    w = truncate_to_u32(kw * static_cast<float>(w));
    h = truncate_to_u32(static_cast<float>(h) * kh);
  }
  if (h < size) h = size;
  if (letterSpacing != 0) {
    const uint32_t spacing = static_cast<uint32_t>(letterSpacing < 0 ? -int64_t{letterSpacing}
                                                                     : int64_t{letterSpacing});
    w += 2 * spacing;
  }
  *rect = TextRect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  return true;
}

bool FontRenderer::renderText(Fl_RGB_Image** image, int32_t x, int32_t y, const char16_t* text,
                              TextRect* rect) {
  if (text == nullptr) return false;
  if (image == nullptr || *image == nullptr) return false;
  Fl_RGB_Image* img = *image;
  const int depth = img->d();
  if (depth == 2) return false;
  const uint32_t w = static_cast<uint32_t>(img->w());
  const uint32_t h = static_cast<uint32_t>(img->h());
  if (w == 0 || h == 0) return false;
  if (w < static_cast<uint32_t>(x) || h < static_cast<uint32_t>(y)) return false;
  if (library == nullptr || face == nullptr) return false;
  if (img->data() == nullptr || img->data()[0] == nullptr) return false;
  // The pixels are drawn into directly: the image has not been shown yet.
  unsigned char* pixels = reinterpret_cast<unsigned char*>(const_cast<char*>(img->data()[0]));

  const uint32_t n = text_length(text);
  BlendJob job;
  job.depth = depth;
  job.rowStride = static_cast<size_t>(w) * static_cast<size_t>(depth);
  {
    const float cr = static_cast<float>(color >> 24) * kByte;
    const float cg = static_cast<float>((color >> 16) & 255) * kByte;
    const float cb = static_cast<float>((color >> 8) & 255) * kByte;
    const float ca = static_cast<float>(color & 255) * kByte;
    job.ink[0] = cr * ca;
    job.ink[1] = cg * ca;
    job.ink[2] = cb * ca;
    job.ink[3] = ca;
  }
  int32_t penX = x;
  if (letterSpacing != 0 && static_cast<int64_t>(x) + letterSpacing > 0) {
    penX = add_wrap(x, letterSpacing);
  }
  int32_t penY = add_wrap(y, size);
  uint32_t right = 0;
  int32_t tallest = 0;
  const FT_GlyphSlot slot = face->glyph;

  for (uint32_t i = 0; i < n; ++i) {
    // A glyph that fails to load draws nothing and does not move the pen,
    // but the kerning of its neighbours still applies.
    const bool ok = prepare_glyph(face, text[i], italic, widthScale) == 0;
    if (ok) {
      if (bold) {
        const FT_Pos strength = static_cast<FT_Pos>(static_cast<float>(face->size->metrics.x_ppem) *
                                                    (boldStrength * 0.64f));
        FT_Outline_Embolden(&slot->outline, strength);
      }
      // A glyph that loads but fails to render keeps its place: its box
      // (what the slot reports) still counts and the pen still advances;
      // only its pixels, which FreeType did not make, are left out.
      FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
      const FT_Bitmap& bm = slot->bitmap;
      tallest = std::max(tallest,
                         static_cast<int32_t>(bm.rows + static_cast<uint32_t>(slot->bitmap_top)));
      right = std::max(right, static_cast<uint32_t>(penX) + bm.width);

      // Only 8-bit coverage is blended. A mono or colour bitmap (which a
      // bitmap-only font can hand back despite FT_LOAD_NO_BITMAP) has
      // another layout; read as coverage it would be misdrawn, and a 1-bit
      // one read past its end. Its box counts all the same.
      if (bm.buffer != nullptr && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.rows != 0 &&
          bm.width != 0 && (depth == 1 || depth == 3 || depth == 4)) {
        // Clip the bitmap to the image once: columns X = pen x + c and rows
        // Y = pen y - top + r inside 0..w-1 and 0..h-1.
        const int64_t left = penX;
        const int64_t top = static_cast<int64_t>(penY) - slot->bitmap_top;
        const int64_t c0 = std::max<int64_t>(0, -left);
        const int64_t c1 = std::min<int64_t>(bm.width, static_cast<int64_t>(w) - left);
        const int64_t r0 = std::max<int64_t>(0, -top);
        const int64_t r1 = std::min<int64_t>(bm.rows, static_cast<int64_t>(h) - top);
        if (c0 < c1 && r0 < r1) {
          job.coverage = bm.buffer + r0 * bm.pitch + c0;
          job.pitch = bm.pitch;
          job.pixels = pixels + static_cast<size_t>(top + r0) * job.rowStride +
                       static_cast<size_t>(left + c0) * static_cast<size_t>(depth);
          job.rows = static_cast<int>(r1 - r0);
          job.columns = static_cast<int>(c1 - c0);
          if (depth == 4) {
#if defined(GLYPHWICK_BLEND_AVX2)
            static const bool avx2 = __builtin_cpu_supports("avx2");
            if (avx2) {
              blend_rows<blend_row4_avx2>(job);
            } else {
              blend_rows<blend_row4>(job);
            }
#else
            blend_rows<blend_row4>(job);
#endif
          } else if (depth == 3) {
            blend_rows<blend_row3>(job);
          } else {
            blend_rows<blend_row1>(job);
          }
        }
      }
    }
    pen_step(face, kerning, letterSpacing, text, i, n, ok, &penX, &penY);
  }

  if (rect == nullptr) return true;
  uint32_t lineH = static_cast<uint32_t>(line_height(tallest, add_wrap(penY, -int64_t{y})));
  if (lineH < size) lineH = size;
  rect->x = x;
  rect->y = y;
  rect->w = static_cast<int32_t>(right - static_cast<uint32_t>(x));
  rect->h = static_cast<int32_t>(lineH);
  if (letterSpacing != 0) {
    const uint32_t spacing = static_cast<uint32_t>(letterSpacing < 0 ? -int64_t{letterSpacing}
                                                                     : int64_t{letterSpacing});
    rect->x = add_wrap(x, letterSpacing);
    rect->w = static_cast<int32_t>(right - static_cast<uint32_t>(x) + 2 * spacing);
  }
  return true;
}
