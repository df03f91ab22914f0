// Shared by the font engine's tests: a renderer opened from a file, the
// fixture rects.ttf and the boxes of its glyphs (tools/make_fixture_fonts.py
// lists them; sizes in pixels at 32 px, the size the fixture tests use), an
// image with guard bytes around its pixels, and small readers of drawn ink.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "box_compare.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "test_helpers.h"

namespace render_fixtures {

inline std::unique_ptr<FontRenderer> open_font(const std::string& path, long face_index = 0) {
  const std::vector<unsigned char> bytes = testing_helpers::read_file(path);
  EXPECT_FALSE(bytes.empty()) << path;
  return std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                        face_index);
}

inline std::string rects_font() { return testing_helpers::fixture("rects.ttf"); }

// Fixture rects.ttf at 32 px: box width, box height above the baseline (top)
// and below it, advance.
struct Box {
  int width, top, below, advance;
};
inline Box box_of(char16_t c) {
  switch (c) {
    case u'A': return {5, 10, 0, 7};
    case u'B': return {4, 8, 0, 6};
    case u'C': return {3, 12, 0, 5};
    case u'D': return {6, 7, 3, 8};
    case u'V': return {5, 10, 0, 6};
    case u'E': return {5, 5, 0, 6};
    case u'W': return {40, 40, 20, 4};
    case u'M': return {7, 11, 0, 9};  // stands for U+1D400, two code units
    case u' ': return {0, 0, 0, 4};
    default: return {4, 9, 0, 6};  // .notdef
  }
}

// The midpoint of the tallest glyph (rows + top) and the baseline distance,
// the odd half pixel toward the tallest value.
inline int midpoint_height(int tallest, int baseline) {
  return tallest >= baseline ? tallest - (tallest - baseline) / 2
                             : tallest + (baseline - tallest) / 2;
}

// An image over a buffer with guard bytes on both sides, so that a write
// outside the pixels shows. The RgbImage does not own the buffer.
class GuardedImage {
 public:
  static constexpr size_t kGuard = 256;
  static constexpr unsigned char kGuardByte = 0xA5;

  GuardedImage(int w, int h, int d, std::array<unsigned char, 4> fill)
      : w_(w), h_(h), d_(d), store_(kGuard * 2 + static_cast<size_t>(w) * h * d, kGuardByte) {
    // Depths above 4 repeat the fill's bytes.
    for (size_t i = 0; i + 2 * kGuard < store_.size(); ++i) pixels()[i] = fill[i % d % 4];
    image_ = new RgbImage(pixels(), w, h, d);
  }
  ~GuardedImage() { delete image_; }
  GuardedImage(const GuardedImage&) = delete;
  GuardedImage& operator=(const GuardedImage&) = delete;

  RgbImage** image() { return &image_; }
  unsigned char* pixels() { return store_.data() + kGuard; }
  const unsigned char* at(int x, int y) const {
    return store_.data() + kGuard + (static_cast<size_t>(y) * w_ + x) * d_;
  }
  std::vector<unsigned char> bytes() const {
    return std::vector<unsigned char>(store_.begin() + kGuard, store_.end() - kGuard);
  }
  bool guards_intact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (store_[i] != kGuardByte || store_[store_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  int w() const { return w_; }
  int h() const { return h_; }
  int d() const { return d_; }

 private:
  int w_, h_, d_;
  std::vector<unsigned char> store_;
  RgbImage* image_;
};

// Columns where runs of ink (bytes that differ from `background`) begin in
// row y of a depth-1 image.
inline std::vector<int> ink_starts(const GuardedImage& img, int y, unsigned char background) {
  std::vector<int> starts;
  bool inside = false;
  for (int x = 0; x < img.w(); ++x) {
    const bool ink = *img.at(x, y) != background;
    if (ink && !inside) starts.push_back(x);
    inside = ink;
  }
  return starts;
}

inline TextRect measure(FontRenderer& f, const char16_t* text) {
  TextRect r{-1, -1, -1, -1};
  EXPECT_TRUE(f.measureText(text, &r));
  return r;
}

}  // namespace render_fixtures
