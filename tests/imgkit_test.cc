// The RGBA image toolkit, no window needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imgkit/rgbimg.h"

namespace {

using Pixel = std::array<unsigned char, 4>;

constexpr int kW = 13, kH = 17;  // odd sizes, so a stride slip shows

unsigned char* pixels(RgbImage* img) {
  return img->pixels();
}

Pixel pixel_at(RgbImage* img, int x, int y) {
  const unsigned char* p = img->pixels() + (static_cast<size_t>(y) * img->w() + x) * img->d();
  Pixel out{0, 0, 0, 0};
  for (int c = 0; c < img->d(); ++c) out[c] = p[c];
  return out;
}

// A pattern with a different value in every channel of every pixel.
void fill_pattern(RgbImage* img, unsigned seed) {
  unsigned char* p = pixels(img);
  const size_t n = static_cast<size_t>(img->w()) * img->h() * img->d();
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>((i * 37 + seed * 11 + 5) % 251);
}

// Counting how often a pixel was blended: the background and colour below
// give a different pixel after each further blend, and a one-pixel image
// blended with single points gives the sequence to compare with.
constexpr unsigned kCountBackground = 0x1028C8FF;  // (16, 40, 200, 255)
constexpr unsigned kCountColour = 0xFF33336F;

std::vector<Pixel> blend_sequence(int depth, int length) {
  RgbImage* one = rgbimg_create(1, 1, depth, kCountBackground);
  std::vector<Pixel> seq;
  for (int n = 0; n < length; ++n) {
    seq.push_back(pixel_at(one, 0, 0));
    rgbimg_draw_line(one, 0, 0, 0, 0, kCountColour);
  }
  rgbimg_discard(&one);
  return seq;
}

// How often each pixel was blended, -1 where it matches no count.
std::vector<int> blend_counts(RgbImage* img) {
  const std::vector<Pixel> seq = blend_sequence(img->d(), 6);
  std::vector<int> counts;
  for (int y = 0; y < img->h(); ++y) {
    for (int x = 0; x < img->w(); ++x) {
      int n = -1;
      for (size_t i = 0; i < seq.size() && n < 0; ++i)
        if (pixel_at(img, x, y) == seq[i]) n = static_cast<int>(i);
      counts.push_back(n);
    }
  }
  return counts;
}

// Pixel boxes, corners included; each adds one blend to the pixels it covers
// inside the kW x kH image. An empty box (x0 > x1) adds nothing.
struct Box {
  int x0, y0, x1, y1;
};
constexpr Box kNone{1, 0, 0, 0};

std::vector<int> counts_of(std::initializer_list<Box> boxes) {
  std::vector<int> counts(kW * kH, 0);
  for (const Box& b : boxes)
    for (int y = b.y0; y <= b.y1; ++y)
      for (int x = b.x0; x <= b.x1; ++x)
        if (x >= 0 && x < kW && y >= 0 && y < kH) ++counts[y * kW + x];
  return counts;
}

// The outline of a box, each pixel once.
std::vector<int> outline_of(Box b) {
  std::vector<int> counts(kW * kH, 0);
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x)
      if (x >= 0 && x < kW && y >= 0 && y < kH &&
          (x == b.x0 || x == b.x1 || y == b.y0 || y == b.y1))
        counts[y * kW + x] = 1;
  return counts;
}

// ---- rgbimg_create -------------------------------------------------------

struct CreateCase {
  unsigned w, h, depth, colour;
  Pixel expected;  // every pixel; only the first `depth` bytes are compared
};
constexpr CreateCase kCreateCases[] = {
    {2, 1, 3, 0x11223344, {0x11, 0x22, 0x33, 0}},     // depth 3 drops the alpha byte
    {2, 1, 4, 0x11223344, {0x11, 0x22, 0x33, 0x44}},  // depth 4: R, G, B, A
    {13, 17, 4, 0xA1B2C3D4, {0xA1, 0xB2, 0xC3, 0xD4}},
    {13, 17, 3, 0xA1B2C3D4, {0xA1, 0xB2, 0xC3, 0}},
    {1, 1, 4, 0x01020304, {1, 2, 3, 4}},
    {1031, 517, 4, 0x0A0B0C0D, {10, 11, 12, 13}},  // large enough for the threads
    {1031, 517, 3, 0x0A0B0C0D, {10, 11, 12, 0}},
    // Past 32M pixels the fill is shared by two threads; 8193 x 4097 does not
    // split evenly, so the shares' edges and the last pixel are checked too.
    {8193, 4097, 4, 0x5A6B7C8D, {0x5A, 0x6B, 0x7C, 0x8D}},
};
class CreateLayout : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateLayout, EveryPixelHoldsTheColourBytes) {
  const CreateCase& c = GetParam();
  RgbImage* img = rgbimg_create(c.w, c.h, c.depth, c.colour);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w(), static_cast<int>(c.w));
  EXPECT_EQ(img->h(), static_cast<int>(c.h));
  EXPECT_EQ(img->d(), static_cast<int>(c.depth));
  EXPECT_NE(img->pixels(), nullptr);
  const size_t n = static_cast<size_t>(c.w) * c.h;
  size_t wrong = 0;
  for (size_t i = 0; i < n; ++i)
    for (unsigned ch = 0; ch < c.depth; ++ch)
      if (img->pixels()[i * c.depth + ch] != c.expected[ch]) ++wrong;
  EXPECT_EQ(wrong, 0u);
  rgbimg_discard(&img);
}
INSTANTIATE_TEST_SUITE_P(Imgkit, CreateLayout, testing::ValuesIn(kCreateCases));

struct RefusedCase {
  unsigned w, h, depth;
};
constexpr RefusedCase kRefusedCases[] = {
    {0, 5, 4},          // zero width
    {5, 0, 4},          // zero height
    {5, 5, 2},          // depth below 3
    {5, 5, 0},          //
    {5, 5, 5},          // depths above 4 are not made
    {65536, 65536, 4},  // 2^34 bytes: would wrap to 0
    {40000, 40000, 3},  // 4.8e9 bytes: would wrap to a small buffer
    {32768, 32768, 4},  // exactly 2^32 bytes
    {65536, 65536, 3},  // the pixel count itself wraps
    {4294967295u, 2, 3},
};
class CreateRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(CreateRefused, ReturnsNull) {
  const RefusedCase& c = GetParam();
  EXPECT_EQ(rgbimg_create(c.w, c.h, c.depth, 0x11223344), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Imgkit, CreateRefused, testing::ValuesIn(kRefusedCases));

// ---- colour blending, through a single point -----------------------------

struct BlendCase {
  int depth;
  unsigned background;  // colour word filling the image
  unsigned colour;
  Pixel expected;  // the blended pixel
};
constexpr BlendCase kBlendCases[] = {
    {4, 0x101010FF, 0xff33336f, {120, 31, 31, 111}},  // colour blended, alpha replaced
    {3, 0x101010FF, 0xff33336f, {120, 31, 31, 0}},    // no alpha byte
    {4, 0x0D39C963, 0xAABBCC00, {13, 57, 201, 99}},   // alpha 0: nothing changes
    {3, 0x0D39C963, 0xAABBCC00, {13, 57, 201, 0}},    //
    {4, 0x0D39C963, 0x0A141EFF, {10, 20, 30, 255}},   // opaque: written exactly
    {3, 0x0D39C963, 0x0A141EFF, {10, 20, 30, 0}},     //
};
class BlendValues : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendValues, OnlyThePointChanges) {
  const BlendCase& c = GetParam();
  RgbImage* img = rgbimg_create(kW, kH, c.depth, c.background);
  const Pixel before = pixel_at(img, 0, 0);
  rgbimg_draw_line(img, 5, 7, 5, 7, c.colour);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      EXPECT_EQ(pixel_at(img, x, y), (x == 5 && y == 7) ? c.expected : before) << x << "," << y;
  rgbimg_discard(&img);
}
INSTANTIATE_TEST_SUITE_P(Imgkit, BlendValues, testing::ValuesIn(kBlendCases));

// ---- straight lines ------------------------------------------------------

struct LineCase {
  int x1, y1, x2, y2;
  Box covered;  // each pixel once
};
constexpr LineCase kLineCases[] = {
    {5, 7, 5, 7, {5, 7, 5, 7}},                          // a single point
    {2, 3, 9, 3, {2, 3, 9, 3}},                          // eight pixels
    {9, 3, 2, 3, {2, 3, 9, 3}},                          // the same, ends reversed
    {4, 12, 4, 2, {4, 2, 4, 12}},                        // vertical, ends reversed
    {-5, 3, 3, 3, {0, 3, 3, 3}},                         // clipped on the left
    {8, 6, 40, 6, {8, 6, 12, 6}},                        // clipped on the right
    {6, -9, 6, 4, {6, 0, 6, 4}},                         // clipped at the top
    {6, 10, 6, 99, {6, 10, 6, 16}},                      // clipped at the bottom
    {-3, 16, 20, 16, {0, 16, 12, 16}},                   // both sides, last row
    {0, -1, 0, 30, {0, 0, 0, 16}},                       // column 0, both ends outside
    {-1, 0, -1, 16, kNone},                              // column -1
    {kW, 0, kW, 16, kNone},                              // column w
    {0, -1, 12, -1, kNone},                              // row -1
    {0, kH, 12, kH, kNone},                              // row h
    {-20, 5, -2, 5, kNone},                              // wholly left
    {-2147483647 - 1, 8, 2147483647, 8, {0, 8, 12, 8}},  // the int limits
};
class LinePixels : public testing::TestWithParam<LineCase> {};

TEST_P(LinePixels, BlendsEachCoveredPixelOnce) {
  const LineCase& c = GetParam();
  for (int depth : {3, 4}) {
    RgbImage* img = rgbimg_create(kW, kH, depth, kCountBackground);
    rgbimg_draw_line(img, c.x1, c.y1, c.x2, c.y2, kCountColour);
    EXPECT_EQ(blend_counts(img), counts_of({c.covered})) << "depth " << depth;
    rgbimg_discard(&img);
  }
}
INSTANTIATE_TEST_SUITE_P(Imgkit, LinePixels, testing::ValuesIn(kLineCases));

// ---- slanted lines -------------------------------------------------------

struct SlantCase {
  int x1, y1, x2, y2;
};
constexpr SlantCase kSlantCases[] = {
    {0, 0, 12, 16},  // the diagonal of the image, y major
    {1, 2, 11, 5},   // shallow, x major
    {11, 5, 1, 2},   // the same, ends reversed
    {3, 15, 9, 1},   // steep, going up
    {2, 2, 6, 6},    // exactly 45 degrees
    {12, 0, 0, 3},   // shallow, going left
    {4, 9, 5, 10},   // two pixels
};
class SlantedLine : public testing::TestWithParam<SlantCase> {};

TEST_P(SlantedLine, ConnectsItsEndsOncePerPixel) {
  const SlantCase& c = GetParam();
  RgbImage* img = rgbimg_create(kW, kH, 4, kCountBackground);
  rgbimg_draw_line(img, c.x1, c.y1, c.x2, c.y2, kCountColour);
  const std::vector<int> counts = blend_counts(img);
  EXPECT_EQ(counts[c.y1 * kW + c.x1], 1);
  EXPECT_EQ(counts[c.y2 * kW + c.x2], 1);
  const int dx = c.x2 > c.x1 ? c.x2 - c.x1 : c.x1 - c.x2;
  const int dy = c.y2 > c.y1 ? c.y2 - c.y1 : c.y1 - c.y2;
  const bool x_major = dx >= dy;
  // One pixel in every column (or row) along the longer axis, each next to
  // the one before.
  int total = 0, previous = -1;
  const int lo = x_major ? std::min(c.x1, c.x2) : std::min(c.y1, c.y2);
  const int hi = x_major ? std::max(c.x1, c.x2) : std::max(c.y1, c.y2);
  for (int major = lo; major <= hi; ++major) {
    int found = 0, minor = -1;
    for (int m = 0; m < (x_major ? kH : kW); ++m) {
      const int n = x_major ? counts[m * kW + major] : counts[major * kW + m];
      EXPECT_TRUE(n == 0 || n == 1) << "blended " << n << " times";
      if (n == 1) ++found, minor = m;
    }
    EXPECT_EQ(found, 1) << "at " << major;
    if (previous >= 0) {
      EXPECT_LE(std::abs(minor - previous), 1) << "gap at " << major;
    }
    previous = minor;
    total += found;
  }
  int all = 0;
  for (int n : counts) all += n;
  EXPECT_EQ(all, total) << "pixels off the line's span";
  EXPECT_EQ(total, (x_major ? dx : dy) + 1);
  rgbimg_discard(&img);
}

// Clipped per pixel: the part inside the image is the same as that of the
// same line drawn whole into a larger image.
TEST_P(SlantedLine, ClipsPixelByPixel) {
  const SlantCase& c = GetParam();
  constexpr int kPad = 9;
  for (int shift : {-kPad, kPad}) {
    RgbImage* big = rgbimg_create(kW + 2 * kPad, kH + 2 * kPad, 4, kCountBackground);
    RgbImage* img = rgbimg_create(kW, kH, 4, kCountBackground);
    // The line moved by `shift` in both directions, partly off the image.
    rgbimg_draw_line(big, c.x1 + kPad + shift, c.y1 + kPad + shift, c.x2 + kPad + shift,
                     c.y2 + kPad + shift, kCountColour);
    rgbimg_draw_line(img, c.x1 + shift, c.y1 + shift, c.x2 + shift, c.y2 + shift, kCountColour);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        EXPECT_EQ(pixel_at(img, x, y), pixel_at(big, x + kPad, y + kPad)) << x << "," << y;
    rgbimg_discard(&big);
    rgbimg_discard(&img);
  }
}
INSTANTIATE_TEST_SUITE_P(Imgkit, SlantedLine, testing::ValuesIn(kSlantCases));

// ---- rectangles ----------------------------------------------------------

struct RectCase {
  int x, y, w, h;
  Box outline;  // each pixel of its outline once, nothing else
};
constexpr RectCase kRectCases[] = {
    {0, 0, kW - 1, kH - 1, {0, 0, kW - 1, kH - 1}},  // the border of the image
    {2, 3, 3, 2, {2, 3, 5, 5}},                      // 4 x 3, the smallest clean one
    {3, 4, 6, 9, {3, 4, 9, 13}},
    {-3, 2, 10, 5, {0, 2, 7, 7}},      // x < 0: left edge in column 0, right in 7
    {1, -2, 5, 6, {1, 0, 6, 4}},       // y < 0: the top edge is drawn in row 0
    {8, 10, 20, 20, {8, 10, 28, 30}},  // right and bottom edges off the image
    {-5, -5, 3, 3, kNone},             // right <= 0 and bottom <= 0: nothing
    {2, 2, -1, 4, kNone},              // negative width
    {2, 2, 4, -1, kNone},              // negative height
};
class RectOutline : public testing::TestWithParam<RectCase> {};

TEST_P(RectOutline, BlendsItsOutlineOnce) {
  const RectCase& c = GetParam();
  for (int depth : {3, 4}) {
    RgbImage* img = rgbimg_create(kW, kH, depth, kCountBackground);
    rgbimg_draw_rect(img, c.x, c.y, c.w, c.h, kCountColour);
    const std::vector<int> expected =
        c.outline.x0 > c.outline.x1 ? counts_of({}) : outline_of(c.outline);
    EXPECT_EQ(blend_counts(img), expected) << "depth " << depth;
    rgbimg_discard(&img);
  }
}
INSTANTIATE_TEST_SUITE_P(Imgkit, RectOutline, testing::ValuesIn(kRectCases));

// The corner rules where the outline is not clean: the sides are shortened by
// the width alone, so narrow rectangles blend some corners twice.
struct RectOverlapCase {
  int x, y, w, h;
  Box boxes[4];  // each adds one blend
};
constexpr RectOverlapCase kRectOverlapCases[] = {
    // w = h = 0: all four edges are the one pixel.
    {5, 7, 0, 0, {{5, 7, 5, 7}, {5, 7, 5, 7}, {5, 7, 5, 7}, {5, 7, 5, 7}}},
    // width 1: the sides run the full height, every corner twice.
    {2, 3, 1, 5, {{2, 3, 3, 3}, {2, 8, 3, 8}, {2, 3, 2, 8}, {3, 3, 3, 8}}},
    // width 2, however tall: the bottom corners twice.
    {2, 3, 2, 6, {{2, 3, 4, 3}, {2, 9, 4, 9}, {2, 4, 2, 9}, {4, 4, 4, 9}}},
    // x < 0 with right < 0: the clamped edges meet in column 0.
    {-10, 2, 5, 3, {{0, 2, 0, 2}, {0, 5, 0, 5}, {0, 2, 0, 5}, kNone}},
    // height 0, width above 2: each side runs from the row below to the row
    // above, which the line takes in either order, so three rows each.
    {2, 5, 4, 0, {{2, 5, 6, 5}, {2, 5, 6, 5}, {2, 4, 2, 6}, {6, 4, 6, 6}}},
};
class RectCorners : public testing::TestWithParam<RectOverlapCase> {};

TEST_P(RectCorners, FollowTheWidthTest) {
  const RectOverlapCase& c = GetParam();
  RgbImage* img = rgbimg_create(kW, kH, 4, kCountBackground);
  rgbimg_draw_rect(img, c.x, c.y, c.w, c.h, kCountColour);
  EXPECT_EQ(blend_counts(img), counts_of({c.boxes[0], c.boxes[1], c.boxes[2], c.boxes[3]}));
  rgbimg_discard(&img);
}
INSTANTIATE_TEST_SUITE_P(Imgkit, RectCorners, testing::ValuesIn(kRectOverlapCases));

TEST(Imgkit, DrawingRefusesNullShallowAndTransparent) {
  rgbimg_draw_line(nullptr, 0, 0, 3, 0, 0xFFFFFFFF);
  rgbimg_draw_rect(nullptr, 0, 0, 3, 3, 0xFFFFFFFF);
  std::vector<unsigned char> grey(kW * kH * 2, 77);
  RgbImage two(grey.data(), kW, kH, 2);  // depth 2: not drawn into
  rgbimg_draw_line(&two, 0, 0, kW - 1, 0, 0xFFFFFFFF);
  rgbimg_draw_rect(&two, 0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(grey, std::vector<unsigned char>(kW * kH * 2, 77));
}

// ---- compositing ---------------------------------------------------------

struct CompositeCase {
  int src_depth;
  unsigned src;  // colour word of every source pixel
  int dst_depth;
  unsigned dst;
  float opacity;
  Pixel expected;  // alpha compared only for a depth-4 destination
};
constexpr CompositeCase kCompositeCases[] = {
    {4, 0xFF33336F, 4, 0x1010107F, 1.0f, {161, 37, 37, 182}},  // both translucent
    {4, 0xFF33336F, 3, 0x101010FF, 1.0f, {120, 31, 31, 0}},    // opaque depth-3 destination
    {4, 0x1010107F, 4, 0xC0C0C0FF, 1.0f, {104, 104, 104, 255}},
    {4, 0xFFFFFFFF, 4, 0x000000FF, 0.5f, {127, 127, 127, 255}},  // white over black, half
    {4, 0xFFFFFFFF, 3, 0x000000FF, 0.5f, {127, 127, 127, 0}},
    {3, 0xFFFFFFFF, 4, 0x000000FF, 0.5f, {127, 127, 127, 255}},  // depth-3 source is opaque
    {3, 0xFFFFFFFF, 3, 0x000000FF, 0.5f, {127, 127, 127, 0}},
    {4, 0x0D39C9FF, 4, 0x63584D42, 1.0f, {13, 57, 201, 255}},  // opaque source: exact
    {3, 0x0D39C9FF, 4, 0x63584D42, 1.0f, {13, 57, 201, 255}},
    {4, 0x0D39C9FF, 3, 0x63584DFF, 1.0f, {13, 57, 201, 0}},
    {4, 0x0D39C900, 4, 0x63584DFF, 1.0f, {99, 88, 77, 255}},  // transparent source
    {4, 0x0D39C9C8, 4, 0x63584DFF, 0.0f, {99, 88, 77, 255}},  // opacity 0
    {4, 0x0D39C9C8, 3, 0x63584DFF, 0.0f, {99, 88, 77, 0}},
    {3, 0x0D39C9FF, 3, 0x63584DFF, 0.0f, {99, 88, 77, 0}},
    {4, 0x0D39C900, 4, 0x63584D00, 0.7f, {13, 57, 201, 0}},  // both transparent: source colour
    {4, 0x0D39C900, 4, 0x63584D00, 0.0f, {99, 88, 77, 0}},   // ... at opacity 0: own colour
    {4, 0x0D39C9C8, 4, 0x63584D00, 0.0f, {99, 88, 77, 0}},
    {4, 0xFF33336F, 4, 0x1010107F, 3.0f, {161, 37, 37, 182}},  // above 1 acts as 1
    {4, 0x0D39C9C8, 4, 0x63584DFF, -0.5f, {99, 88, 77, 255}},  // below 0 acts as 0
};
class CompositeValues : public testing::TestWithParam<CompositeCase> {};

TEST_P(CompositeValues, EveryPixel) {
  const CompositeCase& c = GetParam();
  RgbImage* src = rgbimg_create(kW, kH, c.src_depth, c.src);
  RgbImage* dst = rgbimg_create(kW, kH, c.dst_depth, c.dst);
  EXPECT_TRUE(rgbimg_draw_image(dst, src, 0, 0, c.opacity));
  Pixel expected = c.expected;
  if (c.dst_depth == 3) expected[3] = 0;
  size_t wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (pixel_at(dst, x, y) != expected) ++wrong;
  EXPECT_EQ(wrong, 0u);
  const Pixel p = pixel_at(dst, 0, 0);
  EXPECT_EQ(p, expected) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3]);
  rgbimg_discard(&src);
  rgbimg_discard(&dst);
}
INSTANTIATE_TEST_SUITE_P(Imgkit, CompositeValues, testing::ValuesIn(kCompositeCases));

// Pixels of both kinds side by side in every row: a translucent source pixel
// over a translucent destination pixel, and a clear one over a clear one.
// Each keeps the result it has alone, whatever its neighbours are.
TEST(Imgkit, MixedRowsKeepEachPixelsResult) {
  constexpr Pixel kSrc[2] = {{255, 51, 51, 111}, {13, 57, 201, 0}};
  constexpr Pixel kDst[2] = {{16, 16, 16, 127}, {99, 88, 77, 0}};
  constexpr Pixel kOut[2] = {{161, 37, 37, 182}, {13, 57, 201, 0}};
  RgbImage* src = rgbimg_create(kW, kH, 4, 0);
  RgbImage* dst = rgbimg_create(kW, kH, 4, 0);
  // Which kind a pixel is: irregular along the row, different per row.
  auto kind = [](int x, int y) { return ((x * 5 + y * 3) / 4 + y) % 2; };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < 4; ++c) {
        pixels(src)[(y * kW + x) * 4 + c] = kSrc[kind(x, y)][c];
        pixels(dst)[(y * kW + x) * 4 + c] = kDst[kind(x, y)][c];
      }
    }
  }
  EXPECT_TRUE(rgbimg_draw_image(dst, src, 0, 0, 1.0f));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) EXPECT_EQ(pixel_at(dst, x, y), kOut[kind(x, y)]) << x << "," << y;
  rgbimg_discard(&src);
  rgbimg_discard(&dst);
}

// An opaque source copies its bytes exactly, so the destination shows which
// source pixel landed where.
struct OffsetCase {
  int src_w, src_h, src_depth, dst_depth, x, y;
};
constexpr OffsetCase kOffsetCases[] = {
    {7, 5, 4, 4, -4, -4},    // only the part from (4, 4) on lands
    {7, 5, 4, 4, 3, 6},      // wholly inside
    {7, 5, 4, 4, 9, 14},     // over the right and bottom edges
    {7, 5, 4, 4, -7, 0},     // wholly left
    {7, 5, 4, 4, 0, -5},     // wholly above
    {7, 5, 4, 4, kW, 0},     // wholly right
    {7, 5, 4, 4, 0, kH},     // wholly below
    {29, 31, 4, 4, -6, -5},  // larger than the destination on every side
    {7, 5, 3, 4, -2, 13},    // depth-3 source
    {7, 5, 4, 3, 10, -3},    // depth-3 destination
    {7, 5, 3, 3, 4, 4},
};
class CompositeOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P(CompositeOffset, SourcePixelLandsAtItsOffset) {
  const OffsetCase& c = GetParam();
  RgbImage* src = rgbimg_create(c.src_w, c.src_h, c.src_depth, 0);
  RgbImage* dst = rgbimg_create(kW, kH, c.dst_depth, 0);
  fill_pattern(src, 1);
  if (c.src_depth == 4)
    for (int i = 0; i < c.src_w * c.src_h; ++i) pixels(src)[i * 4 + 3] = 255;
  fill_pattern(dst, 2);
  RgbImage* before = rgbimg_create(kW, kH, c.dst_depth, 0);
  fill_pattern(before, 2);
  EXPECT_TRUE(rgbimg_draw_image(dst, src, c.x, c.y, 1.0f));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int sx = x - c.x, sy = y - c.y;
      Pixel expected = pixel_at(before, x, y);
      if (sx >= 0 && sx < c.src_w && sy >= 0 && sy < c.src_h) {
        expected = pixel_at(src, sx, sy);
        expected[3] = c.dst_depth == 4 ? 255 : 0;
      }
      EXPECT_EQ(pixel_at(dst, x, y), expected) << x << "," << y;
    }
  }
  rgbimg_discard(&src);
  rgbimg_discard(&dst);
  rgbimg_discard(&before);
}
INSTANTIATE_TEST_SUITE_P(Imgkit, CompositeOffset, testing::ValuesIn(kOffsetCases));

TEST(Imgkit, CompositeNeedsBothImages) {
  RgbImage* img = rgbimg_create(kW, kH, 4, 0x11223344);
  EXPECT_FALSE(rgbimg_draw_image(nullptr, img, 0, 0, 1.0f));
  EXPECT_FALSE(rgbimg_draw_image(img, nullptr, 0, 0, 1.0f));
  EXPECT_FALSE(rgbimg_draw_image(nullptr, nullptr, 0, 0, 1.0f));
  EXPECT_EQ(pixel_at(img, 4, 4), (Pixel{0x11, 0x22, 0x33, 0x44}));
  rgbimg_discard(&img);
}

TEST(Imgkit, ShallowImagesAreNotComposited) {
  std::vector<unsigned char> shallow(kW * kH * 2, 200);
  RgbImage two(shallow.data(), kW, kH, 2);
  RgbImage* img = rgbimg_create(kW, kH, 4, 0x11223344);
  EXPECT_TRUE(rgbimg_draw_image(img, &two, 0, 0, 1.0f));  // depth-2 source: unchanged
  EXPECT_EQ(pixel_at(img, 6, 9), (Pixel{0x11, 0x22, 0x33, 0x44}));
  EXPECT_TRUE(rgbimg_draw_image(&two, img, 0, 0, 1.0f));  // depth-2 destination: unchanged
  EXPECT_EQ(shallow, std::vector<unsigned char>(kW * kH * 2, 200));
  rgbimg_discard(&img);
}

// ---- release -------------------------------------------------------------

TEST(Imgkit, DiscardNullsThePointerOnce) {
  RgbImage* img = rgbimg_create(kW, kH, 4, 0x11223344);
  rgbimg_discard(&img);
  EXPECT_EQ(img, nullptr);
  rgbimg_discard(&img);  // second time: nothing
  EXPECT_EQ(img, nullptr);
  RgbImage* none = nullptr;
  rgbimg_discard(&none);
  EXPECT_EQ(none, nullptr);
}

TEST(Imgkit, DiscardFreesTheBufferOfAnImageMadeByHand) {
  // The sanitizer build reports a double or a missing free here: the object
  // owns no pixels, so discarding frees the buffer and then the object.
  auto* buf = new unsigned char[kW * kH * 4]();
  auto* img = new RgbImage(buf, kW, kH, 4);
  rgbimg_discard(&img);
  EXPECT_EQ(img, nullptr);
}

TEST(Imgkit, DeletingAnImageMadeByHandLeavesItsBuffer) {
  std::vector<unsigned char> buf(kW * kH * 4, 0x5A);
  auto* img = new RgbImage(buf.data(), kW, kH, 4);
  rgbimg_draw_rect(img, 0, 0, kW - 1, kH - 1, 0x102030FF);
  delete img;  // the sanitizer build reports a free of the vector's memory here
  EXPECT_EQ(buf[0], 0x10);
  EXPECT_EQ(buf[(kW * kH - 1) * 4 + 3], 0xFF);
}

}  // namespace
