// Channel-wise blends of grey and subpixel coverage, added or laid over.
#include "render/mode_blend.h"

#include <algorithm>
#include <cstring>

#include "common/pixel_math.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
// Eight pixels a step where the processor has 256-bit vectors; chosen at
// run time, so the build needs no instruction-set flag.
#if defined(GLYPHWICK_HAS_AVX2)
#include <immintrin.h>
#endif

namespace {

inline unsigned char to_byte(float v) {
  const int q = static_cast<int>(v * 255.0f);
  return static_cast<unsigned char>(q < 255 ? q : 255);
}

// One byte's new value under coverage a with ink i and the alpha `alpha`.
template <bool Over>
inline unsigned char blend_byte(float i, float a, float alpha, unsigned char p) {
  const float d = static_cast<float>(p) * kInv255;
  if (Over) return to_byte(i * a + d * (1.0f - alpha * a));
  return to_byte(i * a + d);
}

// The coverage of pixel x's three channels in a row of the given layout
// (kGrey: one byte; kAcross: three bytes R, G, B; kDown: the same byte of
// three rows a channel step apart).
enum Layout { kGrey, kAcross, kDown };

template <Layout L>
inline void channels_at(const unsigned char* row, int x, ptrdiff_t channelStep, unsigned* c) {
  if (L == kGrey) {
    c[0] = c[1] = c[2] = row[x];
  } else if (L == kAcross) {
    c[0] = row[3 * x];
    c[1] = row[3 * x + 1];
    c[2] = row[3 * x + 2];
  } else {
    c[0] = row[x];
    c[1] = row[x + channelStep];
    c[2] = row[x + 2 * channelStep];
  }
}

// The coverage bytes R, G, B and A (the greatest of the three) of pixel x
// of a row of `columns` pixels in one word, R in the lowest byte; 0 when the
// pixel is not covered at all.
template <Layout L>
inline uint32_t cover_word(const unsigned char* row, int x, int columns, ptrdiff_t channelStep) {
  uint32_t cover;
  if (L == kAcross && x + 1 < columns) {
    std::memcpy(&cover, row + 3 * x, 4);  // the fourth byte is the next pixel's
    cover &= 0x00FFFFFFu;
  } else {
    unsigned c[3];
    channels_at<L>(row, x, channelStep, c);
    cover = c[0] | (c[1] << 8) | (c[2] << 16);
  }
  if (cover == 0) return 0;
  const uint32_t cA = std::max(cover & 255, std::max((cover >> 8) & 255, cover >> 16));
  return cover | cA << 24;
}

#if defined(GLYPHWICK_HAS_AVX2)
// Depth 4, eight pixels a step: the coverage bytes R, G, B, A of eight
// pixels gathered into two vectors by the layout's shuffles, then each
// 256-bit vector holds two pixels' four channels, so its lanes are exactly
// the single pixel's of blend_rows4, in the same operations. The packs work
// within 128-bit halves, so the eight words come out as pixels 0, 2, 4, 6,
// 1, 3, 5, 7 and one permutation puts them back in order. Steps whose eight
// pixels are all uncovered are passed over. Returns the first column left
// for the one-pixel loop.
//
// Reads: kGrey eight bytes of the row, kDown eight of each channel's row,
// kAcross 28 bytes from the step's first pixel, four past its last one,
// which the glyph cache's subpixel bitmaps leave room for
// (keep_mode_bitmap).
template <Layout L>
GLYPHWICK_AVX2 inline void covers8(const unsigned char* row, int x, ptrdiff_t channelStep,
                                   __m128i* lo, __m128i* hi) {
  const char z = static_cast<char>(0x80);
  if (L == kGrey) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
    *lo = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3));
    *hi = _mm_shuffle_epi8(v, _mm_setr_epi8(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7));
  } else if (L == kDown) {
    const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
    const __m128i g = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x + channelStep));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x + 2 * channelStep));
    const __m128i m = _mm_max_epu8(_mm_max_epu8(r, g), b);
    const __m128i rg = _mm_unpacklo_epi8(r, g), bm = _mm_unpacklo_epi8(b, m);
    *lo = _mm_unpacklo_epi16(rg, bm);
    *hi = _mm_unpackhi_epi16(rg, bm);
  } else {
    const __m128i rgb = _mm_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
    const __m128i rs = _mm_setr_epi8(0, z, z, z, 3, z, z, z, 6, z, z, z, 9, z, z, z);
    const __m128i gs = _mm_setr_epi8(1, z, z, z, 4, z, z, z, 7, z, z, z, 10, z, z, z);
    const __m128i bs = _mm_setr_epi8(2, z, z, z, 5, z, z, z, 8, z, z, z, 11, z, z, z);
    for (int half = 0; half < 2; ++half) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * x + 12 * half));
      const __m128i m = _mm_max_epu8(_mm_max_epu8(_mm_shuffle_epi8(v, rs), _mm_shuffle_epi8(v, gs)),
                                     _mm_shuffle_epi8(v, bs));
      (half == 0 ? *lo : *hi) = _mm_or_si128(_mm_shuffle_epi8(v, rgb), _mm_slli_epi32(m, 24));
    }
  }
}

template <bool Over, Layout L>
GLYPHWICK_AVX2 int blend_row4_avx2(const ChannelBlend& job, const unsigned char* cov,
                                   unsigned char* px) {
  const __m256 ink = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(job.ink));
  const __m256 alpha = _mm256_set1_ps(job.ink[3]);
  const __m256 k = _mm256_set1_ps(kInv255);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 full = _mm256_set1_ps(255.0f);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 8 <= job.columns; x += 8) {
    __m128i lo, hi;
    covers8<L>(cov, x, job.channelStep, &lo, &hi);
    const __m128i any = _mm_or_si128(lo, hi);
    if (_mm_testz_si128(any, any)) continue;
    unsigned char* p = px + 4 * x;
    const __m128i pairs[4] = {lo, _mm_srli_si128(lo, 8), hi, _mm_srli_si128(hi, 8)};
    __m256i q[4];
    for (int j = 0; j < 4; ++j) {
      const __m256 a = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(pairs[j])), k);
      const __m256 d = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(
                                         reinterpret_cast<const __m128i*>(p + 8 * j)))),
                                     k);
      const __m256 v =
          Over ? _mm256_add_ps(_mm256_mul_ps(ink, a),
                               _mm256_mul_ps(d, _mm256_sub_ps(one, _mm256_mul_ps(alpha, a))))
               : _mm256_add_ps(_mm256_mul_ps(ink, a), d);
      q[j] = _mm256_cvttps_epi32(_mm256_mul_ps(v, full));
    }
    const __m256i out =
        _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(out, order));
  }
  return x;
}
#endif

#if defined(__SSE2__) || defined(_M_X64)
// Depth 4, one pixel a vector: its four channels with the coverage of each
// (a_A for the alpha byte), the same single-precision operations in the
// same order as blend_byte, the clip done by the saturating packs (a sum
// below 2.01 gives at most 512, inside int16).
template <bool Over, Layout L>
void blend_rows4(const ChannelBlend& job) {
  const __m128 ink = _mm_loadu_ps(job.ink);
  const __m128 alpha = _mm_set1_ps(job.ink[3]);
  const __m128 k = _mm_set1_ps(kInv255);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 full = _mm_set1_ps(255.0f);
  const __m128i zero = _mm_setzero_si128();
#if defined(GLYPHWICK_HAS_AVX2)
  const bool avx2 = cpu_has_avx2();
#endif
  for (int r = 0; r < job.rows; ++r) {
    const unsigned char* cov = job.coverage + r * job.rowStep;
    unsigned char* px = job.pixels + static_cast<size_t>(r) * job.rowStride;
    int x = 0;
#if defined(GLYPHWICK_HAS_AVX2)
    if (avx2) x = blend_row4_avx2<Over, L>(job, cov, px);
#endif
    for (; x < job.columns; ++x) {
      const uint32_t cover = cover_word<L>(cov, x, job.columns, job.channelStep);
      if (cover == 0) continue;  // every formula gives p back
      const __m128 a = _mm_mul_ps(
          _mm_cvtepi32_ps(_mm_unpacklo_epi16(
              _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(cover)), zero), zero)),
          k);
      int32_t word;
      std::memcpy(&word, px + 4 * x, 4);
      const __m128i p = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
      const __m128 d = _mm_mul_ps(_mm_cvtepi32_ps(p), k);
      const __m128 v = Over ? _mm_add_ps(_mm_mul_ps(ink, a),
                                         _mm_mul_ps(d, _mm_sub_ps(one, _mm_mul_ps(alpha, a))))
                            : _mm_add_ps(_mm_mul_ps(ink, a), d);
      __m128i q = _mm_cvttps_epi32(_mm_mul_ps(v, full));
      q = _mm_packs_epi32(q, q);
      q = _mm_packus_epi16(q, q);
      word = _mm_cvtsi128_si32(q);
      std::memcpy(px + 4 * x, &word, 4);
    }
  }
}
#endif

template <bool Over, Layout L>
void blend_rows(const ChannelBlend& job) {
#if defined(__SSE2__) || defined(_M_X64)
  if (job.depth == 4) {
    blend_rows4<Over, L>(job);
    return;
  }
#endif
  const float alpha = job.ink[3];
  for (int r = 0; r < job.rows; ++r) {
    const unsigned char* cov = job.coverage + r * job.rowStep;
    unsigned char* px = job.pixels + static_cast<size_t>(r) * job.rowStride;
    for (int x = 0; x < job.columns; ++x, px += job.depth) {
      unsigned c[3];
      channels_at<L>(cov, x, job.channelStep, c);
      const unsigned cr = c[0], cg = c[1], cb = c[2];
      if ((cr | cg | cb) == 0) continue;  // every formula gives p back
      const float aA = static_cast<float>(std::max(cr, std::max(cg, cb))) * kInv255;
      if (job.depth == 1) {
        px[0] = blend_byte<Over>(aA, alpha, alpha, px[0]);
        continue;
      }
      px[0] = blend_byte<Over>(job.ink[0], static_cast<float>(cr) * kInv255, alpha, px[0]);
      px[1] = blend_byte<Over>(job.ink[1], static_cast<float>(cg) * kInv255, alpha, px[1]);
      px[2] = blend_byte<Over>(job.ink[2], static_cast<float>(cb) * kInv255, alpha, px[2]);
      if (job.depth == 4) px[3] = blend_byte<Over>(alpha, aA, alpha, px[3]);
    }
  }
}

template <bool Over>
void blend_layout(const ChannelBlend& job) {
  if (job.pixelStep == 3) {
    blend_rows<Over, kAcross>(job);
  } else if (job.channelStep != 0) {
    blend_rows<Over, kDown>(job);
  } else {
    blend_rows<Over, kGrey>(job);
  }
}

}  // namespace

void blend_channels(const ChannelBlend& job) {
  if (job.depth != 1 && job.depth != 3 && job.depth != 4) return;
  if (job.over) {
    blend_layout<true>(job);
  } else {
    blend_layout<false>(job);
  }
}
