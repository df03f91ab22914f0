// Blending of 8-bit glyph coverage into image pixels (the row loops and
// their choice by processor and depth), and of colour glyphs. Pixel arithmetic is single precision,
// each product formed left to right, so every build gives the same bytes.
#include "render/glyph_blend.h"


#include <algorithm>
#include <cstring>

#include "common/pixel_math.h"
#include "imgkit/team.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
// Eight pixels a step where the processor has 256-bit vectors; chosen at
// run time, so the build needs no instruction-set flag.
#if defined(GLYPHWICK_HAS_AVX2)
#include <immintrin.h>
#endif

// The plain row loops also finish each row for the 256-bit copies, and are
// always built into them. GCC at -O2 (the default build type) called the
// four-byte row out of line from there, its vector constants kept in the
// 256-bit registers across the call, and a line of 12 px glyphs took three
// times as long to blend as with the plain copy; at -O3 it inlines the row
// by itself.
#if defined(__GNUC__)
#define GLYPHWICK_ROW_INLINE inline __attribute__((always_inline))
#else
#define GLYPHWICK_ROW_INLINE inline
#endif

namespace {

// trunc(min(v, 1) * 255) for a non-negative v (here below 2.01). The clip
// moves after the product: for v >= 1, v * 255 >= 255 because rounding keeps
// order, and below 1 the product is the very same, so the byte is the same.
// An integer clip instead of a float compare lets the row loops vectorise
// without relaxing floating-point rules.
inline unsigned char to_byte_clamped(float v) {
  const int q = static_cast<int>(v * 255.0f);
  return static_cast<unsigned char>(q < 255 ? q : 255);
}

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
  const __m128 k = _mm_set1_ps(kInv255);
  const __m128 v = _mm_add_ps(_mm_mul_ps(ink, a), _mm_mul_ps(_mm_cvtepi32_ps(p32), k));
  return _mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f)));
}

// Four pixels a step: one 16-byte load and store of image bytes and no test
// per pixel, which anti-aliased edges made unpredictable. A pixel of
// coverage 0 inside a group goes through the formula and comes out as it
// was (ink x 0 adds 0, and p x k x 255 truncates back to p for every byte),
// so only groups whose four coverage bytes are all 0 are passed over, which
// saves the work, not a change. The last columns go one pixel at a time.
GLYPHWICK_ROW_INLINE void blend_row4(const CoverageBlend& job, const unsigned char* cov,
                                     unsigned char* px) {
  const __m128 ink = _mm_loadu_ps(job.ink);
  const __m128 k = _mm_set1_ps(kInv255);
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
    const __m128 a = _mm_set1_ps(static_cast<float>(cov[c]) * kInv255);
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
#else
GLYPHWICK_ROW_INLINE void blend_row4(const CoverageBlend& job, const unsigned char* cov,
                                     unsigned char* px) {
  const float i0 = job.ink[0], i1 = job.ink[1], i2 = job.ink[2], i3 = job.ink[3];
  for (int c = 0; c < job.columns; ++c) {
    if (cov[c] == 0) continue;
    const float a = static_cast<float>(cov[c]) * kInv255;
    unsigned char* p = px + 4 * c;
    const float v0 = i0 * a + static_cast<float>(p[0]) * kInv255;
    const float v1 = i1 * a + static_cast<float>(p[1]) * kInv255;
    const float v2 = i2 * a + static_cast<float>(p[2]) * kInv255;
    const float v3 = a * i3 + static_cast<float>(p[3]) * kInv255;
    p[0] = to_byte_clamped(v0);
    p[1] = to_byte_clamped(v1);
    p[2] = to_byte_clamped(v2);
    p[3] = to_byte_clamped(v3);
  }
}
#endif

// Depth 3: the colour bytes of depth 4, no alpha byte.
GLYPHWICK_ROW_INLINE void blend_row3(const CoverageBlend& job, const unsigned char* cov,
                                     unsigned char* px) {
  const float i0 = job.ink[0], i1 = job.ink[1], i2 = job.ink[2];
#pragma omp simd
  for (int c = 0; c < job.columns; ++c) {
    const float a = static_cast<float>(cov[c]) * kInv255;
    unsigned char* p = px + 3 * c;
    const float v0 = i0 * a + static_cast<float>(p[0]) * kInv255;
    const float v1 = i1 * a + static_cast<float>(p[1]) * kInv255;
    const float v2 = i2 * a + static_cast<float>(p[2]) * kInv255;
    p[0] = to_byte_clamped(v0);
    p[1] = to_byte_clamped(v1);
    p[2] = to_byte_clamped(v2);
  }
}

// Depth 1: one grey byte that takes the alpha-weighted coverage only.
GLYPHWICK_ROW_INLINE void blend_row1(const CoverageBlend& job, const unsigned char* cov,
                                     unsigned char* px) {
  const float i3 = job.ink[3];
#pragma omp simd
  for (int c = 0; c < job.columns; ++c) {
    const float a = static_cast<float>(cov[c]) * kInv255;
    const float v = a * i3 + static_cast<float>(px[c]) * kInv255;
    px[c] = to_byte_clamped(v);
  }
}

#if defined(GLYPHWICK_HAS_AVX2)
// The 256-bit copies, eight pixels a step. Each lane does the operations of
// the plain row loop for its byte in the same order (the instruction set has
// no fused multiply-add), and the saturating packs do the clip.

// Eight coverage bytes of a row as fractions of 255, one lane per pixel.
GLYPHWICK_AVX2 inline __m256 coverage8(int64_t cover) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(cover))),
                       _mm256_set1_ps(kInv255));
}

// Eight image bytes at p as fractions of 255.
GLYPHWICK_AVX2 inline __m256 bytes8(const unsigned char* p) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), _mm256_set1_ps(kInv255));
}

// Rows r0 to r1 - 1 of the job, eight pixels of Depth bytes at a time by
// Step (given their coverage fractions and their first byte), the last
// columns (fewer than eight) by the plain Row. Steps whose eight coverage
// bytes are all 0 are passed over, which leaves the bytes the formula would
// give: ink x 0 adds 0, and p x k x 255 truncates back to p for every byte.
//
// All the rows of a glyph in one call: a 40 px glyph is about 25 pixels
// wide, so the vector constants and the call cost as much as a row's
// arithmetic and are paid once per glyph instead of once per row.
template <int Depth, void (*Row)(const CoverageBlend&, const unsigned char*, unsigned char*),
          typename Step>
GLYPHWICK_AVX2 inline void rows_by_eight(const CoverageBlend& job, int r0, int r1,
                                         const Step& step) {
  const int columns = job.columns;
  CoverageBlend rest = job;
  rest.columns = columns & 7;
  for (int r = r0; r < r1; ++r) {
    const unsigned char* cov = job.coverage + static_cast<ptrdiff_t>(r) * job.pitch;
    unsigned char* px = job.pixels + static_cast<size_t>(r) * job.rowStride;
    int c = 0;
    for (; c + 8 <= columns; c += 8) {
      int64_t cover;
      std::memcpy(&cover, cov + c, 8);
      if (cover != 0) step(coverage8(cover), px + Depth * c);
    }
    if (c < columns) Row(rest, cov + c, px + Depth * c);
  }
}

// Depth 4: each vector holds two pixels' four channels. The packs work
// within 128-bit halves, so the eight words come out as pixels 0, 2, 4, 6,
// 1, 3, 5, 7 and one permutation puts them back in order.
struct EightPixels4 {
  GLYPHWICK_AVX2 explicit EightPixels4(const float* i)
      : ink(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(i))),
        full(_mm256_set1_ps(255.0f)),
        pair{_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
             _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)},
        order(_mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)) {}
  GLYPHWICK_AVX2 void operator()(__m256 a, unsigned char* p) const {
    __m256i q[4];
    for (int j = 0; j < 4; ++j) {
      const __m256 v = _mm256_add_ps(_mm256_mul_ps(ink, _mm256_permutevar8x32_ps(a, pair[j])),
                                     bytes8(p + 8 * j));
      q[j] = _mm256_cvttps_epi32(_mm256_mul_ps(v, full));
    }
    const __m256i out =
        _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(out, order));
  }
  __m256 ink, full;
  __m256i pair[4], order;
};

// Depth 3: the 24 bytes are three vectors of eight; byte t of vector j is
// channel (8j + t) % 3 of pixel (8j + t) / 3, so each vector takes the
// coverage through its own permutation and the inks in its own rotation.
// The packs leave the words as vectors 0, 1, 2, 2 of the low four pixels,
// then the same of the high four; one permutation puts the six that count
// in order.
struct EightPixels3 {
  GLYPHWICK_AVX2 explicit EightPixels3(const float* i)
      : ink{_mm256_setr_ps(i[0], i[1], i[2], i[0], i[1], i[2], i[0], i[1]),
            _mm256_setr_ps(i[2], i[0], i[1], i[2], i[0], i[1], i[2], i[0]),
            _mm256_setr_ps(i[1], i[2], i[0], i[1], i[2], i[0], i[1], i[2])},
        full(_mm256_set1_ps(255.0f)),
        pixel{_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
              _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)},
        order(_mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)) {}
  GLYPHWICK_AVX2 void operator()(__m256 a, unsigned char* p) const {
    __m256i q[3];
    for (int j = 0; j < 3; ++j) {
      const __m256 v = _mm256_add_ps(_mm256_mul_ps(ink[j], _mm256_permutevar8x32_ps(a, pixel[j])),
                                     bytes8(p + 8 * j));
      q[j] = _mm256_cvttps_epi32(_mm256_mul_ps(v, full));
    }
    const __m256i out = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[2])), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(out, 1));
  }
  __m256 ink[3], full;
  __m256i pixel[3], order;
};

// Depth 1: a x alpha, then the byte's fraction added, one pixel a lane.
struct EightPixels1 {
  GLYPHWICK_AVX2 explicit EightPixels1(const float* i)
      : alpha(_mm256_set1_ps(i[3])), full(_mm256_set1_ps(255.0f)) {}
  GLYPHWICK_AVX2 void operator()(__m256 a, unsigned char* p) const {
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(a, alpha), bytes8(p));
    const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(v, full));
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
  }
  __m256 alpha, full;
};

GLYPHWICK_AVX2 void blend_rows4_avx2(const CoverageBlend& job, int r0, int r1) {
  rows_by_eight<4, blend_row4>(job, r0, r1, EightPixels4(job.ink));
}
GLYPHWICK_AVX2 void blend_rows3_avx2(const CoverageBlend& job, int r0, int r1) {
  rows_by_eight<3, blend_row3>(job, r0, r1, EightPixels3(job.ink));
}
GLYPHWICK_AVX2 void blend_rows1_avx2(const CoverageBlend& job, int r0, int r1) {
  rows_by_eight<1, blend_row1>(job, r0, r1, EightPixels1(job.ink));
}
#endif

// Rows r0 to r1 - 1 of the job, one Row call each.
template <void (*Row)(const CoverageBlend&, const unsigned char*, unsigned char*)>
void each_row(const CoverageBlend& job, int r0, int r1) {
  for (int r = r0; r < r1; ++r) {
    Row(job, job.coverage + static_cast<ptrdiff_t>(r) * job.pitch,
        job.pixels + static_cast<size_t>(r) * job.rowStride);
  }
}

template <void (*Rows)(const CoverageBlend&, int, int)>
void blend_rows(const CoverageBlend& job) {
  // Each bitmap row lands on its own image row, so the threads write
  // disjoint bytes. The team has one thread per kParallelBlendPixels of the
  // bitmap, never more than the work: starting a team costs more than
  // blending a small glyph, and far more when a core is taken by another
  // process.
  const uint64_t shares = static_cast<uint64_t>(job.rows) * static_cast<uint64_t>(job.columns) /
                          (kParallelBlendPixels == 0 ? 1 : kParallelBlendPixels);
  // A region whose team is one thread still costs its set-up; a glyph of a
  // few hundred pixels costs less than that, so such glyphs take the plain
  // loop.
  const int most = shares < 2 ? 1 : imgkit_team::most();
  const int team = shares < static_cast<uint64_t>(most) ? static_cast<int>(shares) : most;
  if (team < 2) {
    Rows(job, 0, job.rows);
    return;
  }
  // One contiguous run of rows per thread.
  imgkit_team::run(team, [](void* context, int t, int threads) {
    const CoverageBlend& j = *static_cast<const CoverageBlend*>(context);
    unsigned first = 0, end = 0;
    imgkit_team::share_of(static_cast<unsigned>(j.rows), t, threads, &first, &end);
    for (unsigned r = first; r < end; ++r) Rows(j, static_cast<int>(r), static_cast<int>(r) + 1);
  }, const_cast<CoverageBlend*>(&job));
}

// Leaves depths other than 1, 3 and 4 alone.
void blend_plain(const CoverageBlend& job) {
  if (job.depth == 4) {
    blend_rows<each_row<blend_row4>>(job);
  } else if (job.depth == 3) {
    blend_rows<each_row<blend_row3>>(job);
  } else if (job.depth == 1) {
    blend_rows<each_row<blend_row1>>(job);
  }
}

// False when the build or the processor has no 256-bit copy.
bool blend_avx2(const CoverageBlend& job) {
#if defined(GLYPHWICK_HAS_AVX2)
  if (!cpu_has_avx2()) return false;
  if (job.depth == 4) {
    blend_rows<blend_rows4_avx2>(job);
  } else if (job.depth == 3) {
    blend_rows<blend_rows3_avx2>(job);
  } else if (job.depth == 1) {
    blend_rows<blend_rows1_avx2>(job);
  }
  return true;
#else
  (void)job;
  return false;
#endif
}

}  // namespace

void coverage_ink(uint32_t color, float ink[4]) {
  const float cr = static_cast<float>(color >> 24) * kInv255;
  const float cg = static_cast<float>((color >> 16) & 255) * kInv255;
  const float cb = static_cast<float>((color >> 8) & 255) * kInv255;
  const float ca = static_cast<float>(color & 255) * kInv255;
  ink[0] = cr * ca;
  ink[1] = cg * ca;
  ink[2] = cb * ca;
  ink[3] = ca;
}

void blend_coverage(const CoverageBlend& job) {
  if (!blend_avx2(job)) blend_plain(job);
}

bool blend_coverage_with(const CoverageBlend& job, BlendCopy copy) {
  switch (copy) {
    case BlendCopy::kPlain:
      blend_plain(job);
      return true;
    case BlendCopy::kAvx2:
      return blend_avx2(job);
    case BlendCopy::kBest:
      break;
  }
  blend_coverage(job);
  return true;
}

void blend_bgra(const unsigned char* bgra, int pitch, unsigned char* first, size_t rowStride,
                int depth, int rows, int columns) {
  for (int r = 0; r < rows; ++r) {
    const unsigned char* src = bgra + static_cast<ptrdiff_t>(r) * pitch;
    unsigned char* px = first + static_cast<size_t>(r) * rowStride;
    for (int c = 0; c < columns; ++c, src += 4, px += depth) {
      const unsigned a = src[3];
      if (a == 0 && src[0] == 0 && src[1] == 0 && src[2] == 0) continue;
      const unsigned keep = 255 - a;
      auto over = [keep](unsigned s, unsigned d) {
        return static_cast<unsigned char>(std::min(255u, s + (d * keep + 127) / 255));
      };
      if (depth == 1) {
        px[0] = over((src[2] * 77 + src[1] * 150 + src[0] * 29 + 128) >> 8, px[0]);
        continue;
      }
      px[0] = over(src[2], px[0]);
      px[1] = over(src[1], px[1]);
      px[2] = over(src[0], px[2]);
      if (depth == 4) px[3] = over(a, px[3]);
    }
  }
}
