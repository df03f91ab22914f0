// RGBA image toolkit: images of random small sizes and depths, lines and
// rectangles at random coordinates (the int limits included), compositing at
// random offsets and opacities, and raw-buffer blends into guarded buffers.
//
// Besides "no fault", each operation is checked against what it promises:
// a fresh image holds its colour everywhere; lines and rectangles change only
// pixels of their own outline, each blended once where the outline cannot
// meet itself; compositing changes only the pixels under the source, copies
// an opaque source exactly and leaves an opaque destination alone at opacity
// 0; a raw blend writes nothing outside its buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/pixel_math.h"
#include "imgkit/rgbimg.h"

// The blend loops fuzzed here are the vector copies the release build runs.
#if defined(__x86_64__) && !defined(GLYPHWICK_HAS_AVX2)
#error "this build has no AVX2 copies of the blend loops"
#endif

namespace {

constexpr float kUnit = 1.0f / 255.0f;

// Whether n bytes agree. Compared here rather than by memcmp: the fuzzer's
// hook on memcmp, paid for every pixel compared, cost more than the
// operations under test.
bool same_bytes(const unsigned char* a, const unsigned char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

unsigned char* pixels(RgbImage* image) {
  return image->pixels();
}

std::vector<unsigned char> snapshot(RgbImage* image) {
  const unsigned char* p = image->pixels();
  return std::vector<unsigned char>(p, p + size_t(image->w()) * image->h() * image->d());
}

// A coordinate: mostly near the image, sometimes far outside or at the limits.
int coordinate(FuzzedDataProvider& in, int extent) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return INT_MIN;
    case 1: return INT_MAX;
    case 2: return in.ConsumeIntegral<int>();
    default: return in.ConsumeIntegralInRange<int>(-extent - 3, 2 * extent + 3);
  }
}

// One colour word blended once into pixel `px` as the toolkit does it.
void expect_single_blend(const unsigned char* before, const unsigned char* after, int depth,
                         unsigned color) {
  const float a = static_cast<float>(color & 0xff) * kUnit;
  const float ia = 1.0f - a;
  for (int c = 0; c < 3; ++c) {
    const float channel = static_cast<float>((color >> (24 - 8 * c)) & 0xff);
    const unsigned char want = static_cast<unsigned char>(static_cast<float>(before[c]) * ia + channel * a);
    if (after[c] != want) std::abort();
  }
  if (depth == 4 && after[3] != (color & 0xff)) std::abort();
}

// Pixels in `on` may change (exactly once each when `once`); every other
// pixel must be as it was.
void check_outline(RgbImage* image, const std::vector<unsigned char>& before,
                   const std::vector<char>& on, bool once, unsigned color) {
  const int d = image->d();
  const unsigned char* after = image->pixels();
  for (size_t i = 0; i < on.size(); ++i) {
    const unsigned char* b = before.data() + i * d;
    const unsigned char* a = after + i * d;
    if (!on[i] || (color & 0xff) == 0) {
      if (!same_bytes(a, b, d)) std::abort();
    } else if (once) {
      expect_single_blend(b, a, d, color);
    }
  }
}

void mark_line(std::vector<char>& on, int64_t w, int64_t h, int64_t x1, int64_t y1, int64_t x2,
               int64_t y2) {
  int64_t lo_x = x1 < x2 ? x1 : x2, hi_x = x1 < x2 ? x2 : x1;
  int64_t lo_y = y1 < y2 ? y1 : y2, hi_y = y1 < y2 ? y2 : y1;
  if (lo_x < 0) lo_x = 0;
  if (lo_y < 0) lo_y = 0;
  if (hi_x > w - 1) hi_x = w - 1;
  if (hi_y > h - 1) hi_y = h - 1;
  for (int64_t y = lo_y; y <= hi_y; ++y)
    for (int64_t x = lo_x; x <= hi_x; ++x) on[y * w + x] = 1;
}

void do_line(FuzzedDataProvider& in, RgbImage* image) {
  const int w = image->w(), h = image->h();
  int x1 = coordinate(in, w), y1 = coordinate(in, h);
  int x2 = x1, y2 = y1;
  const int kind = in.ConsumeIntegralInRange<int>(0, 2);
  if (kind == 0) y2 = coordinate(in, h);       // vertical
  else if (kind == 1) x2 = coordinate(in, w);  // horizontal
  else {
    // Slanted lines are stepped pixel by pixel along their length, so they
    // stay within a few thousand pixels of the image.
    x1 = in.ConsumeIntegralInRange<int>(-4096, 4096);
    y1 = in.ConsumeIntegralInRange<int>(-4096, 4096);
    x2 = in.ConsumeIntegralInRange<int>(-4096, 4096);
    y2 = in.ConsumeIntegralInRange<int>(-4096, 4096);
  }
  const unsigned color = in.ConsumeIntegral<unsigned>();
  const std::vector<unsigned char> before = snapshot(image);
  rgbimg_draw_line(image, x1, y1, x2, y2, color);
  if (x1 != x2 && y1 != y2) {
    // Which pixels a slanted line covers is open; it stays in its bounding box.
    std::vector<char> box(size_t(w) * h, 0);
    mark_line(box, w, h, x1, y1, x2, y2);
    check_outline(image, before, box, false, color);
    return;
  }
  std::vector<char> on(size_t(w) * h, 0);
  mark_line(on, w, h, x1, y1, x2, y2);
  check_outline(image, before, on, true, color);
}

void do_rect(FuzzedDataProvider& in, RgbImage* image) {
  const int w = image->w(), h = image->h();
  const int x = coordinate(in, w), y = coordinate(in, h);
  const int rw = in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(-2, w + 3);
  const int rh = in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(-2, h + 3);
  const unsigned color = in.ConsumeIntegral<unsigned>();
  const std::vector<unsigned char> before = snapshot(image);
  rgbimg_draw_rect(image, x, y, rw, rh, color);
  std::vector<char> on(size_t(w) * h, 0);
  bool once = false;
  if (rw >= 0 && rh >= 0) {
    // The outline's corners after the left and top sides are pulled in.
    const int64_t right = int64_t{x} + rw, bottom = int64_t{y} + rh;
    const int64_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
    if (!(right <= 0 && bottom <= 0)) {
      mark_line(on, w, h, left, top, right, top);
      mark_line(on, w, h, left, bottom, right, bottom);
      // The sides leave out the corner rows by the width test alone, so
      // with the top pulled below the bottom they can reach beyond it.
      const int64_t width = right - left;
      const int64_t start = width > 1 ? top + 1 : top, end = width > 2 ? bottom - 1 : bottom;
      mark_line(on, w, h, left, start, left, end);
      mark_line(on, w, h, right, start, right, end);
      once = width > 2 && end >= start;
    }
  }
  check_outline(image, before, on, once, color);
}

RgbImage* make_image(FuzzedDataProvider& in, bool any_depth) {
  const unsigned w = in.ConsumeIntegralInRange<unsigned>(0, 40);
  const unsigned h = in.ConsumeIntegralInRange<unsigned>(0, 40);
  const unsigned d = any_depth ? in.ConsumeIntegralInRange<unsigned>(0, 6) : in.ConsumeIntegralInRange<unsigned>(3, 4);
  const unsigned color = in.ConsumeIntegral<unsigned>();
  RgbImage* image = rgbimg_create(w, h, d, color);
  if (w == 0 || h == 0 || d < 3) {
    if (image) std::abort();
    return nullptr;
  }
  if (!image) {
    if (d <= 4) std::abort();
    return nullptr;
  }
  if (image->w() != int(w) || image->h() != int(h) || image->d() != int(d)) std::abort();
  const unsigned char bytes[4] = {static_cast<unsigned char>(color >> 24),
                                  static_cast<unsigned char>(color >> 16),
                                  static_cast<unsigned char>(color >> 8),
                                  static_cast<unsigned char>(color)};
  for (size_t i = 0; i < size_t(w) * h; ++i)
    for (unsigned c = 0; c < d && c < 4; ++c)
      if (image->pixels()[i * d + c] != bytes[c]) std::abort();
  return image;
}

float opacity(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return 1.0f;
    case 1: return 0.0f;
    case 2: return in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
    default: return in.ConsumeFloatingPoint<float>();  // beyond the contract: only no harm
  }
}

void do_composite(FuzzedDataProvider& in, RgbImage* dest) {
  RgbImage* source = make_image(in, false);
  if (!source) return;
  // Random source pixels, so that every alpha value meets every destination.
  const size_t n = size_t(source->w()) * source->h() * source->d();
  for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) pixels(source)[i] = in.ConsumeIntegral<uint8_t>();
  const int x = coordinate(in, dest->w()), y = coordinate(in, dest->h());
  const float op = opacity(in);
  const std::vector<unsigned char> before = snapshot(dest);
  if (!rgbimg_draw_image(dest, source, x, y, op)) std::abort();

  const int w = dest->w(), h = dest->h(), d = dest->d(), sd = source->d();
  for (int64_t py = 0; py < h; ++py) {
    for (int64_t px = 0; px < w; ++px) {
      const unsigned char* b = before.data() + (py * w + px) * d;
      const unsigned char* a = dest->pixels() + (py * w + px) * d;
      const int64_t sx = px - x, sy = py - y;
      if (sx < 0 || sy < 0 || sx >= source->w() || sy >= source->h()) {
        if (!same_bytes(a, b, d)) std::abort();
        continue;
      }
      const unsigned char* s = source->pixels() + (sy * source->w() + sx) * sd;
      const bool opaque_source = sd == 3 || s[3] == 255;
      if (opaque_source && op >= 1.0f) {
        if (!same_bytes(a, s, 3) || (d == 4 && a[3] != 255)) std::abort();
      }
      const bool opaque_dest = d == 3 || b[3] == 255;
      if (opaque_dest && (op == 0.0f || (sd == 4 && s[3] == 0))) {
        if (!same_bytes(a, b, d)) std::abort();
      }
    }
  }
  rgbimg_discard(&source);
  if (source) std::abort();
}

// The raw blend on a buffer with guard bytes on both sides, any depth.
void do_raw_blend(FuzzedDataProvider& in) {
  const unsigned w = in.ConsumeIntegralInRange<unsigned>(0, 24);
  const unsigned h = in.ConsumeIntegralInRange<unsigned>(0, 24);
  const int d = in.ConsumeIntegralInRange<int>(1, 4);
  constexpr size_t kGuard = 32;
  const size_t bytes = size_t(w) * h * d;
  std::vector<unsigned char> buffer(bytes + 2 * kGuard, 0x5A);
  RgbImage* source = make_image(in, false);
  if (!source) return;
  const int x = coordinate(in, w), y = coordinate(in, h);
  rgbimg_blend_buffer(buffer.data() + kGuard, w, h, d, source, x, y, opacity(in));
  for (size_t i = 0; i < kGuard; ++i)
    if (buffer[i] != 0x5A || buffer[kGuard + bytes + i] != 0x5A) std::abort();
  rgbimg_discard(&source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  RgbImage* image = make_image(in, true);
  int steps = 0;
  while (in.remaining_bytes() > 0 && steps++ < 64) {
    const int op = in.ConsumeIntegralInRange<int>(0, 4);
    if (op == 4) {
      do_raw_blend(in);
      continue;
    }
    if (!image) {
      // The operations accept a missing image and do nothing.
      rgbimg_draw_line(nullptr, 0, 0, 5, 0, 0xFFFFFFFFu);
      rgbimg_draw_rect(nullptr, 0, 0, 5, 5, 0xFFFFFFFFu);
      if (rgbimg_draw_image(nullptr, nullptr, 0, 0, 1.0f)) std::abort();
      break;
    }
    if (op == 0) do_line(in, image);
    else if (op == 1) do_rect(in, image);
    else do_composite(in, image);
  }
  rgbimg_discard(&image);
  rgbimg_discard(&image);  // a second release of the same pointer does nothing
  return 0;
}
