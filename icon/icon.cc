#include "icon/icon.h"

#include <cmath>
#include <cstddef>

#include "common/palette.h"

namespace {

constexpr unsigned kTileColour = kWindowRgb;
constexpr unsigned kGlyphColour = kLabelRgb;
constexpr unsigned kAccentColour = kAccentRgb;
constexpr unsigned kNothing = 0xFFFFFFFFu;    // outside the tile: transparent

// The picture in unit coordinates (0..1 across, 0..1 down): a dark tile with
// rounded corners showing a light "G" standing on an accent baseline, the
// way a rendered line shows a glyph over its baseline guide. Returns the
// colour of the topmost shape at the point, or kNothing.
unsigned icon_colour_at(double u, double v) {
  // Baseline guide, under the glyph's bowl.
  if (v >= 0.75 && v <= 0.8125 && u >= 0.12 && u <= 0.88) return kAccentColour;

  // "G": a ring open between 0 and 45 degrees on the right, with its bar.
  const double cx = 0.5, cy = 0.455, outer = 0.26, inner = 0.155;
  double dx = u - cx, dy = cy - v;  // dy upwards
  double d = std::sqrt(dx * dx + dy * dy);
  double angle = std::atan2(dy, dx) * 180.0 / 3.14159265358979323846;
  bool in_ring = d >= inner && d <= outer && !(angle > 0.0 && angle < 45.0);
  bool in_bar = u >= cx + 0.02 && u <= cx + outer && v >= cy && v <= cy + 0.085;
  if (in_ring || in_bar) return kGlyphColour;

  // Tile with rounded corners.
  const double radius = 0.19;
  double qx = std::fabs(u - 0.5) - (0.5 - radius);
  double qy = std::fabs(v - 0.5) - (0.5 - radius);
  if (qx > 0.0 && qy > 0.0 && qx * qx + qy * qy > radius * radius) return kNothing;
  if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0) return kNothing;
  return kTileColour;
}

}  // namespace

std::vector<unsigned char> glyphwick_icon_rgba(int size) {
  std::vector<unsigned char> pixels;
  if (size <= 0) return pixels;
  pixels.resize(static_cast<size_t>(size) * size * 4);
  // 4 x 4 samples per pixel, so the 16 x 16 icon keeps smooth edges.
  const int samples = 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      unsigned sum[3] = {0, 0, 0};
      unsigned covered = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          double u = (x + (sx + 0.5) / samples) / size;
          double v = (y + (sy + 0.5) / samples) / size;
          unsigned colour = icon_colour_at(u, v);
          if (colour == kNothing) continue;
          sum[0] += (colour >> 16) & 0xFF;
          sum[1] += (colour >> 8) & 0xFF;
          sum[2] += colour & 0xFF;
          ++covered;
        }
      }
      unsigned char* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      // Straight alpha: the colour is the mean of the covered samples only.
      for (int c = 0; c < 3; ++c)
        p[c] = covered ? static_cast<unsigned char>((sum[c] + covered / 2) / covered) : 0;
      p[3] =
          static_cast<unsigned char>((covered * 255 + samples * samples / 2) / (samples * samples));
    }
  }
  return pixels;
}
