// The icon picture, without a window: its shapes at the sizes the window
// attaches.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "icon/icon.h"

namespace {

// Samples the RGBA buffer at fractional positions, so one set of expected colours serves both the
// 16 and 64 pixel icons.
TEST(IconPixels, SameMarkAtBothSizes) {
  EXPECT_TRUE(glyphwick_icon_rgba(0).empty());
  for (int size : {16, 64}) {
    std::vector<unsigned char> px = glyphwick_icon_rgba(size);
    // Fatal on mismatch, because the lookups below index px unchecked.
    ASSERT_EQ(px.size(), static_cast<size_t>(size * size * 4));
    auto at = [&](double u, double v) {
      // Truncates to a pixel: v = 0.77 gives row 12 of 16, or 49 of 64.
      int x = static_cast<int>(u * size), y = static_cast<int>(v * size);
      const unsigned char* p = &px[(y * size + x) * 4];
      // Red is widened to unsigned first, as 0xEE << 24 exceeds int.
      return (unsigned(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    // Only alpha matters here; the hidden colour may be anything.
    EXPECT_EQ(at(0.0, 0.0) & 0xFF, 0u) << size << ": rounded corner is transparent";
    EXPECT_EQ(at(0.5, 0.1), 0x333333FFu) << size << ": tile";
    EXPECT_EQ(at(0.5, 0.77), 0xEE9977FFu) << size << ": baseline";
    EXPECT_EQ(at(0.26, 0.46), 0xBBBBBBFFu) << size << ": left of the G";
  }
}

}  // namespace
