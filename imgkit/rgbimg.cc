#include "imgkit/rgbimg.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "common/pixel_math.h"
#include "imgkit/team.h"

namespace {

// Pixels each thread of a fill's team is given at the least. Waking the
// team costs microseconds when the machine is idle but a scheduler turn
// (milliseconds) whenever another process holds one of its cores, and one
// thread writes about 3 pixels a nanosecond into fresh memory, page faults
// included, somewhat less. So line images and sheets of ten 100 px lines
// (5M pixels, a few milliseconds alone) are filled alone, and a team gets
// one thread per 16M pixels, never more than the work: on a 96M-pixel sheet
// (1000 lines at 40 px) six threads fill it 1.4 x faster than one on a
// loaded machine and 4.8 x faster with every other core busy, where the
// whole team of 15 was slower than one thread for anything below that and
// took 50 to 100 ms for a 2000 x 1400 sheet (bench/imgkit_bench.cc).
constexpr unsigned kPixelsPerFillThread = 1u << 24;

// The team for a fill of n pixels; 1 is the calling thread alone.
int fill_team(unsigned n) {
  const unsigned by_work = n / kPixelsPerFillThread;
  if (by_work < 2) return 1;
  const int most = imgkit_team::most();
  return by_work < static_cast<unsigned>(most) ? static_cast<int>(by_work) : most;
}

// The factors of one colour word blended into pixels: p * ia + c per channel.
struct Blend {
  float ia, cr, cg, cb;
  unsigned char alpha;
};

Blend blend_of(unsigned color) {
  const float r = static_cast<float>((color >> 24) & 0xff);
  const float g = static_cast<float>((color >> 16) & 0xff);
  const float b = static_cast<float>((color >> 8) & 0xff);
  const unsigned char alpha = color & 0xff;
  const float a = static_cast<float>(alpha) * kInv255;
  return Blend{1.0f - a, r * a, g * a, b * a, alpha};
}

inline unsigned char blend_byte(unsigned char p, float ia, float c) {
  return static_cast<unsigned char>(static_cast<float>(p) * ia + c);
}

inline void blend_rgb(unsigned char* px, const Blend& k) {
  px[0] = blend_byte(px[0], k.ia, k.cr);
  px[1] = blend_byte(px[1], k.ia, k.cg);
  px[2] = blend_byte(px[2], k.ia, k.cb);
}

// A run of pixels `step` bytes apart. The depth is fixed per loop so the
// pixel loop makes no depth test; the alpha byte of a four-byte pixel is
// replaced, not blended.
void blend_run(unsigned char* px, int64_t count, int64_t step, int depth, const Blend& k) {
  if (depth == 3) {
    for (int64_t i = 0; i < count; ++i, px += step) blend_rgb(px, k);
  } else {
    for (int64_t i = 0; i < count; ++i, px += step) {
      blend_rgb(px, k);
      px[3] = k.alpha;
    }
  }
}

// Lines are worked out in 64 bits so that corners such as x + w of a
// rectangle near the int limits cannot overflow; every pixel outside the
// image is skipped.
void draw_line(RgbImage* image, int64_t x1, int64_t y1, int64_t x2, int64_t y2, unsigned color) {
  if (!image || !image->pixels() || image->d() < 3 || (color & 0xff) == 0) return;
  const int64_t w = image->w(), h = image->h();
  const int depth = image->d();
  if (w <= 0 || h <= 0) return;
  unsigned char* const base = image->pixels();
  const Blend k = blend_of(color);
  const int64_t row = w * depth;

  if (x1 == x2 || y1 == y2) {
    // Straight lines: clipping the range once skips exactly the pixels that
    // a test per pixel would skip.
    int64_t lo = 0, hi = 0, fixed = 0, limit = 0, step = 0;
    if (x1 == x2) {
      lo = y1 < y2 ? y1 : y2, hi = y1 < y2 ? y2 : y1, fixed = x1, limit = w, step = row;
      if (lo < 0) lo = 0;
      if (hi > h - 1) hi = h - 1;
    } else {
      lo = x1 < x2 ? x1 : x2, hi = x1 < x2 ? x2 : x1, fixed = y1, limit = h, step = depth;
      if (lo < 0) lo = 0;
      if (hi > w - 1) hi = w - 1;
    }
    if (fixed < 0 || fixed >= limit || lo > hi) return;
    const int64_t start = x1 == x2 ? lo * row + fixed * depth : fixed * row + lo * depth;
    blend_run(base + start, hi - lo + 1, step, depth, k);
    return;
  }

  // Slanted: Bresenham's stepping along the longer axis, one pixel per unit,
  // always from the end with the smaller major coordinate so that swapping
  // the end points covers the same pixels.
  const int64_t minx = x1 < x2 ? x1 : x2, maxx = x1 < x2 ? x2 : x1;
  const int64_t miny = y1 < y2 ? y1 : y2, maxy = y1 < y2 ? y2 : y1;
  if (maxx < 0 || maxy < 0 || minx >= w || miny >= h) return;  // no pixel can land
  const bool x_major = maxx - minx >= maxy - miny;
  if ((x_major && x1 > x2) || (!x_major && y1 > y2)) {
    int64_t t = x1;
    x1 = x2, x2 = t, t = y1, y1 = y2, y2 = t;
  }
  const int64_t major = x_major ? x2 - x1 : y2 - y1;
  const int64_t minor = x_major ? (y2 > y1 ? y2 - y1 : y1 - y2) : (x2 > x1 ? x2 - x1 : x1 - x2);
  const int64_t minor_step = x_major ? (y2 > y1 ? 1 : -1) : (x2 > x1 ? 1 : -1);
  int64_t err = 2 * minor - major;
  int64_t x = x1, y = y1;
  for (int64_t i = 0; i <= major; ++i) {
    // The major coordinate only grows: once past the image, no pixel follows.
    if (x_major ? x >= w : y >= h) break;
    if (x >= 0 && x < w && y >= 0 && y < h) blend_run(base + y * row + x * depth, 1, 0, depth, k);
    if (err < 0) {
      err += 2 * minor;
    } else {
      err += 2 * (minor - major);
      if (x_major)
        y += minor_step;
      else
        x += minor_step;
    }
    if (x_major)
      ++x;
    else
      ++y;
  }
}

inline unsigned char to_byte(float unit) {
  return static_cast<unsigned char>(unit * 255.0f);
}

// Source-over of `count` pixels of one row. `S` and `D` are the source and
// destination depths, fixed per instantiation. The loop is kept free of
// branches and selects so that the compiler can vectorise it:
// - the source alpha is always multiplied by `op`; with op = 1 that is exact;
// - `clear` is 1 for the pixels where both alphas are 0 and 0 elsewhere. It
//   turns the divisor of such a pixel from 0 into 1 (so its colour sum, which
//   is 0, stays 0), and adds the colour such a pixel takes: the source's
//   (take_src 1, take_dst 0) or, at opacity 0, the destination's. Every
//   other pixel adds exact zeros, so its bytes are those of the formula.
//   The colour sum of a clear pixel is 0 because both its alphas are 0:
//   oa = (1 - da) * sa + da is 0 only then.
template <int S, int D>
void blend_row(unsigned char* __restrict dst, const unsigned char* __restrict src, int64_t count,
               float op, float take_src, float take_dst) {
  for (int64_t i = 0; i < count; ++i) {
    const unsigned char* s = src + i * S;
    unsigned char* d = dst + i * D;
    const float sr = static_cast<float>(s[0]) * kInv255;
    const float sg = static_cast<float>(s[1]) * kInv255;
    const float sb = static_cast<float>(s[2]) * kInv255;
    float sa = 1.0f;
    if constexpr (S == 4) sa = static_cast<float>(s[3]) * kInv255;
    sa = sa * op;
    const float dr = static_cast<float>(d[0]) * kInv255;
    const float dg = static_cast<float>(d[1]) * kInv255;
    const float db = static_cast<float>(d[2]) * kInv255;
    const float isa = 1.0f - sa;
    if constexpr (D == 3) {
      d[0] = to_byte(sr * sa + dr * isa);
      d[1] = to_byte(sg * sa + dg * isa);
      d[2] = to_byte(sb * sa + db * isa);
    } else {
      const float da = static_cast<float>(d[3]) * kInv255;
      const float oa = (1.0f - da) * sa + da;
      const float clear = static_cast<float>(-static_cast<int32_t>(oa == 0.0f) & 1);
      const float inv = 1.0f / (oa + clear);
      const float orr = (sr * sa + (dr * da) * isa) * inv;
      const float og = (sg * sa + (dg * da) * isa) * inv;
      const float ob = (sb * sa + (db * da) * isa) * inv;
      const float ks = clear * take_src, kd = clear * take_dst;
      d[0] = to_byte((orr + sr * ks) + dr * kd);
      d[1] = to_byte((og + sg * ks) + dg * kd);
      d[2] = to_byte((ob + sb * ks) + db * kd);
      d[3] = to_byte(oa);
    }
  }
}

// The same arithmetic for the common case of four-byte pixels on both sides,
// with each pixel read and written as one 32-bit word: unit-stride word loads
// and stores are what the vectoriser handles well, byte-wise interleaved
// channels are not. Conversions go through int32 because vector units
// convert floats to signed integers only.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int kShift[4] = {24, 16, 8, 0};
#else
constexpr int kShift[4] = {0, 8, 16, 24};
#endif

inline float unit_of(uint32_t px, int channel) {
  return static_cast<float>(static_cast<int32_t>((px >> kShift[channel]) & 0xff)) * kInv255;
}

inline uint32_t word_of(float unit, int channel) {
  return static_cast<uint32_t>(static_cast<int32_t>(unit * 255.0f)) << kShift[channel];
}

// `MayClear` false is for rows whose destination has no alpha byte 0: there
// no pixel can end clear, the clear terms would add exact zeros, and leaving
// them out gives the same bytes with a fifth less work.
template <bool MayClear>
[[gnu::always_inline]] inline void blend_row_rgba(unsigned char* __restrict dst,
                                                  const unsigned char* __restrict src,
                                                  int64_t count, float op, float take_src,
                                                  float take_dst) {
  for (int64_t i = 0; i < count; ++i) {
    uint32_t sp, dp;
    std::memcpy(&sp, src + i * 4, 4);
    std::memcpy(&dp, dst + i * 4, 4);
    const float sr = unit_of(sp, 0), sg = unit_of(sp, 1), sb = unit_of(sp, 2);
    const float sa = unit_of(sp, 3) * op;
    const float dr = unit_of(dp, 0), dg = unit_of(dp, 1), db = unit_of(dp, 2);
    const float da = unit_of(dp, 3);
    const float isa = 1.0f - sa;
    const float oa = (1.0f - da) * sa + da;
    uint32_t out;
    if constexpr (MayClear) {
      // Spelled as an integer mask: GCC turns the plain float of the bool,
      // multiplied below, back into a branch and gives up vectorising.
      const float clear = static_cast<float>(-static_cast<int32_t>(oa == 0.0f) & 1);
      const float inv = 1.0f / (oa + clear);
      const float orr = (sr * sa + (dr * da) * isa) * inv;
      const float og = (sg * sa + (dg * da) * isa) * inv;
      const float ob = (sb * sa + (db * da) * isa) * inv;
      const float ks = clear * take_src, kd = clear * take_dst;
      out = word_of((orr + sr * ks) + dr * kd, 0) | word_of((og + sg * ks) + dg * kd, 1) |
            word_of((ob + sb * ks) + db * kd, 2) | word_of(oa, 3);
    } else {
      const float inv = 1.0f / oa;
      out = word_of((sr * sa + (dr * da) * isa) * inv, 0) |
            word_of((sg * sa + (dg * da) * isa) * inv, 1) |
            word_of((sb * sa + (db * da) * isa) * inv, 2) | word_of(oa, 3);
    }
    std::memcpy(dst + i * 4, &out, 4);
  }
}

// Rows whose destination is opaque throughout, as the sheet under its line
// images is. There da is 255 x k, which is exactly 1, so oa = 0 x sa + 1 is
// exactly 1, its reciprocal is 1, and dC x da is dC: the formula comes down
// to sC x sA + dC x (1 - sA) with the alpha byte 255, the very bytes of the
// full form without its division and two of its products.
[[gnu::always_inline]] inline void blend_row_rgba_opaque(unsigned char* __restrict dst,
                                                         const unsigned char* __restrict src,
                                                         int64_t count, float op) {
  for (int64_t i = 0; i < count; ++i) {
    uint32_t sp, dp;
    std::memcpy(&sp, src + i * 4, 4);
    std::memcpy(&dp, dst + i * 4, 4);
    const float sa = unit_of(sp, 3) * op;
    const float isa = 1.0f - sa;
    const uint32_t out = word_of(unit_of(sp, 0) * sa + unit_of(dp, 0) * isa, 0) |
                         word_of(unit_of(sp, 1) * sa + unit_of(dp, 1) * isa, 1) |
                         word_of(unit_of(sp, 2) * sa + unit_of(dp, 2) * isa, 2) |
                         (uint32_t{255} << kShift[3]);
    std::memcpy(dst + i * 4, &out, 4);
  }
}

// The lowest alpha byte of a row of four-byte pixels.
[[gnu::always_inline]] inline unsigned char lowest_alpha(const unsigned char* rgba,
                                                         int64_t count) {
  unsigned char lowest = 255;
  for (int64_t i = 0; i < count; ++i) lowest = rgba[i * 4 + 3] < lowest ? rgba[i * 4 + 3] : lowest;
  return lowest;
}

// Four-byte pixels on both sides, each row in the cheapest form that its
// destination allows. The loops are compiled twice, as a plain copy and an
// AVX2 copy of the same body (see common/pixel_math.h).
[[gnu::always_inline]] inline void blend_rows_rgba(unsigned char* dst, int64_t dst_row,
                                                   const unsigned char* src, int64_t src_row,
                                                   int64_t rows, int64_t cols, float op) {
  const float take_src = op > 0.0f ? 1.0f : 0.0f;
  for (int64_t r = 0; r < rows; ++r) {
    unsigned char* d = dst + r * dst_row;
    const unsigned char* s = src + r * src_row;
    const unsigned char lowest = lowest_alpha(d, cols);
    if (lowest == 255) {
      blend_row_rgba_opaque(d, s, cols, op);
    } else if (lowest == 0) {
      blend_row_rgba<true>(d, s, cols, op, take_src, 1.0f - take_src);
    } else {
      blend_row_rgba<false>(d, s, cols, op, take_src, 1.0f - take_src);
    }
  }
}

void blend_rows_rgba_plain(unsigned char* dst, int64_t dst_row, const unsigned char* src,
                           int64_t src_row, int64_t rows, int64_t cols, float op) {
  blend_rows_rgba(dst, dst_row, src, src_row, rows, cols, op);
}

#if defined(GLYPHWICK_HAS_AVX2)
GLYPHWICK_AVX2 void blend_rows_rgba_avx2(unsigned char* dst, int64_t dst_row,
                                         const unsigned char* src, int64_t src_row, int64_t rows,
                                         int64_t cols, float op) {
  blend_rows_rgba(dst, dst_row, src, src_row, rows, cols, op);
}
#endif

template <int S, int D>
void blend_rows(unsigned char* dst, int64_t dst_row, const unsigned char* src, int64_t src_row,
                int64_t rows, int64_t cols, float op) {
  if constexpr (S == 4 && D == 4) {
#if defined(GLYPHWICK_HAS_AVX2)
    if (cpu_has_avx2()) {
      blend_rows_rgba_avx2(dst, dst_row, src, src_row, rows, cols, op);
      return;
    }
#endif
    blend_rows_rgba_plain(dst, dst_row, src, src_row, rows, cols, op);
  } else {
    const float take_src = op > 0.0f ? 1.0f : 0.0f;
    for (int64_t r = 0; r < rows; ++r) {
      blend_row<S, D>(dst + r * dst_row, src + r * src_row, cols, op, take_src, 1.0f - take_src);
    }
  }
}

// The fill of four-byte pixels, one word each. Compiled plain (16-byte
// stores) and, as with the blends, a second time for 256-bit vectors,
// whose 32-byte stores fill a line image of a few megabytes, which lies in
// the outer cache, in half the time: the fill is a tenth of drawing a line
// of large glyphs.
[[gnu::always_inline]] inline void fill_words(unsigned char* buf, unsigned first, unsigned end,
                                              uint32_t word) {
  for (unsigned i = first; i < end; ++i) std::memcpy(buf + size_t{i} * 4, &word, 4);
}

void fill_words_plain(unsigned char* buf, unsigned first, unsigned end, uint32_t word) {
  fill_words(buf, first, end, word);
}

#if defined(GLYPHWICK_HAS_AVX2)
GLYPHWICK_AVX2 void fill_words_avx2(unsigned char* buf, unsigned first, unsigned end,
                                    uint32_t word) {
  fill_words(buf, first, end, word);
}
#endif

// Pixels first to end - 1 of a four-byte image set to `word`.
void fill_rgba(unsigned char* buf, unsigned first, unsigned end, uint32_t word) {
#if defined(GLYPHWICK_HAS_AVX2)
  if (cpu_has_avx2()) {
    fill_words_avx2(buf, first, end, word);
    return;
  }
#endif
  fill_words_plain(buf, first, end, word);
}

// A buffer of megabytes is touched page by page by the fill right after it
// is allocated. Transparent huge pages (given here only on request) turn
// hundreds of page faults per megabyte into one per 2 MiB, but only while
// the 2 MiB blocks are still backed: a virtual machine whose balloon hands
// free blocks back to its host (a few seconds after they are freed) makes a
// huge page taken from such a block cost 3 to 5 times the 4 KiB pages it
// replaces, which is what the first large image of a run meets (389 MB:
// 775-856 ms against 165-176 ms after a pause). So huge pages are asked for
// only when a large image was released less than kWarmNanoseconds ago, as
// in a window that draws its sheet again: its blocks are taken back at once.
// This is the one operating-system call of the toolkit: a hint, whose
// failure changes nothing but the speed.
constexpr uint64_t kLargeImageBytes = uint64_t{4} << 20;
constexpr int64_t kWarmNanoseconds = 1000000000;

// When the last image of kLargeImageBytes or more was released, or 0.
std::atomic<int64_t> last_large_release{0};

int64_t steady_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void advise_huge_pages(unsigned char* buffer, uint64_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (bytes < kLargeImageBytes) return;
  const int64_t released = last_large_release.load(std::memory_order_relaxed);
  if (released == 0 || steady_nanoseconds() - released >= kWarmNanoseconds) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (start + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)buffer;
  (void)bytes;
#endif
}

}  // namespace

RgbImage* rgbimg_create(unsigned width, unsigned height, unsigned depth, unsigned color) {
  if (width == 0 || height == 0 || depth < 3 || depth > 4) return nullptr;
  // The byte count is a 32-bit quantity everywhere an image is described;
  // one that wraps would allocate less than the fill below writes.
  const uint64_t bytes = uint64_t{width} * height * depth;
  if (bytes > UINT32_MAX) return nullptr;
  const unsigned n = width * height;
  unsigned char* buf = new unsigned char[bytes];
  advise_huge_pages(buf, bytes);

  const unsigned char rgba[4] = {
      static_cast<unsigned char>(color >> 24), static_cast<unsigned char>(color >> 16),
      static_cast<unsigned char>(color >> 8), static_cast<unsigned char>(color)};
  // A region whose team would be one thread is not entered at all: even
  // a team of one costs a region's set-up.
  const int team = fill_team(n);
  if (depth == 4) {
    uint32_t word;
    std::memcpy(&word, rgba, 4);
    if (team == 1) {
      fill_rgba(buf, 0, n, word);
    } else {
      // One contiguous share per thread.
      struct Job {
        unsigned char* buf;
        unsigned n;
        uint32_t word;
      } job{buf, n, word};
      imgkit_team::run(team, [](void* context, int t, int threads) {
        const Job& j = *static_cast<const Job*>(context);
        unsigned first = 0, end = 0;
        imgkit_team::share_of(j.n, t, threads, &first, &end);
        fill_rgba(j.buf, first, end, j.word);
      }, &job);
    }
  } else if (team == 1) {
    for (unsigned i = 0; i < n; ++i) std::memcpy(buf + size_t{i} * 3, rgba, 3);
  } else {
    struct Job {
      unsigned char* buf;
      unsigned n;
      const unsigned char* rgba;
    } job{buf, n, rgba};
    imgkit_team::run(team, [](void* context, int t, int threads) {
      const Job& j = *static_cast<const Job*>(context);
      unsigned first = 0, end = 0;
      imgkit_team::share_of(j.n, t, threads, &first, &end);
      for (unsigned i = first; i < end; ++i) std::memcpy(j.buf + size_t{i} * 3, j.rgba, 3);
    }, &job);
  }
  return new RgbImage(buf, static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(depth));
}

void rgbimg_draw_line(RgbImage* image, int x1, int y1, int x2, int y2, unsigned color) {
  draw_line(image, x1, y1, x2, y2, color);
}

void rgbimg_draw_rect(RgbImage* image, int x, int y, int w, int h, unsigned color) {
  if (w < 0 || h < 0) return;
  int64_t left = x, width = w;
  const int64_t right = int64_t{x} + w, bottom = int64_t{y} + h;
  // Only the left and top sides are pulled into the image; the clamped left
  // edge then spans from column 0, and its width decides the side runs below.
  if (left < 0) left = 0, width = right;
  const int64_t top = y < 0 ? 0 : y;
  if (right <= 0 && bottom <= 0) return;
  draw_line(image, left, top, right, top, color);
  draw_line(image, left, bottom, right, bottom, color);
  // The sides leave out the corner rows that the top and bottom edges have
  // already blended; the test is on the width.
  const int64_t start = width > 1 ? top + 1 : top;
  const int64_t end = width > 2 ? bottom - 1 : bottom;
  draw_line(image, left, start, left, end, color);
  draw_line(image, right, start, right, end, color);
}

bool rgbimg_draw_image(RgbImage* dest, RgbImage* source, int x, int y, float opacity) {
  if (!dest || !source) return false;
  if (dest->pixels() && dest->w() > 0 && dest->h() > 0) {
    rgbimg_blend_buffer(dest->pixels(), static_cast<unsigned>(dest->w()),
                        static_cast<unsigned>(dest->h()), dest->d(), source, x, y, opacity);
  }
  return true;
}

void rgbimg_blend_buffer(unsigned char* dest, unsigned width, unsigned height, int depth,
                         RgbImage* source, int x, int y, float opacity) {
  // Only three- and four-byte pixels are composited, on either side.
  if (!dest || !source || !source->pixels() || source->w() <= 0 || source->h() <= 0) return;
  const int sd = source->d();
  if ((sd != 3 && sd != 4) || (depth != 3 && depth != 4)) return;
  const int64_t sw = source->w(), sh = source->h();
  const int64_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
  const int64_t x1 = x + sw < int64_t{width} ? x + sw : int64_t{width};
  const int64_t y1 = y + sh < int64_t{height} ? y + sh : int64_t{height};
  if (x0 >= x1 || y0 >= y1) return;

  // A negative opacity counts as 0; above 1 counts as 1. A positive opacity
  // so small that the reciprocal of a pixel's new alpha would overflow counts
  // as the smallest one for which it does not; no other pixel's bytes change.
  float op = opacity < 1.0f ? (opacity > 0.0f ? opacity : 0.0f) : 1.0f;
  if (op > 0.0f && op < 1e-36f) op = 1e-36f;
  const int64_t dst_row = int64_t{width} * depth, src_row = sw * sd;
  unsigned char* d = dest + y0 * dst_row + x0 * depth;
  const unsigned char* s = source->pixels() + (y0 - y) * src_row + (x0 - x) * sd;
  const int64_t rows = y1 - y0, cols = x1 - x0;
  if (sd == 4 && depth == 4)
    blend_rows<4, 4>(d, dst_row, s, src_row, rows, cols, op);
  else if (sd == 4)
    blend_rows<4, 3>(d, dst_row, s, src_row, rows, cols, op);
  else if (depth == 4)
    blend_rows<3, 4>(d, dst_row, s, src_row, rows, cols, op);
  else
    blend_rows<3, 3>(d, dst_row, s, src_row, rows, cols, op);
}

void rgbimg_discard(RgbImage** image) {
  if (!image || !*image) return;
  RgbImage* img = *image;
  if (uint64_t{static_cast<unsigned>(img->w())} * static_cast<unsigned>(img->h()) *
          static_cast<unsigned>(img->d()) >= kLargeImageBytes)
    last_large_release.store(steady_nanoseconds(), std::memory_order_relaxed);
  delete[] img->pixels();
  delete img;
  *image = nullptr;
}
