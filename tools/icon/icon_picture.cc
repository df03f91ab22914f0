#include "tools/icon/icon_picture.h"

#include <algorithm>
#include <cmath>

namespace glyphwick_icon {
namespace {

struct Rgb {
  float r, g, b;
};

// The window's own colours: tile 0x333333, baseline and frame guides as the
// line images draw them (0xFF3333, 0x33FF33), the text white.
constexpr Rgb kTile{0x33, 0x33, 0x33};
constexpr Rgb kBaseline{0xFF, 0x33, 0x33};
constexpr Rgb kFrame{0x33, 0xFF, 0x33};
constexpr Rgb kInk{0xFF, 0xFF, 0xFF};

// Coordinates of one sample in the unit square, y downwards.
bool inside_rounded_square(float x, float y, float radius) {
  float dx = std::max(std::max(radius - x, x - (1.0f - radius)), 0.0f);
  float dy = std::max(std::max(radius - y, y - (1.0f - radius)), 0.0f);
  return dx * dx + dy * dy <= radius * radius;
}

bool on_frame(float x, float y, float x0, float y0, float x1, float y1, float t) {
  bool in_outer = x >= x0 && x <= x1 && y >= y0 && y <= y1;
  bool in_inner = x >= x0 + t && x <= x1 - t && y >= y0 + t && y <= y1 - t;
  return in_outer && !in_inner;
}

// A "G": a ring open on the right above its middle, with a bar reaching in.
bool in_letter(float x, float y) {
  const float cx = 0.5f, cy = 0.52f, outer = 0.25f, inner = 0.165f;
  float dx = x - cx, dy = y - cy;
  float d2 = dx * dx + dy * dy;
  bool ring = d2 <= outer * outer && d2 >= inner * inner;
  // The opening: the right-hand wedge above the bar.
  bool opening = dx > 0.0f && dy < 0.02f && dy > -0.75f * dx;
  bool bar = x >= cx + 0.01f && x <= cx + outer && y >= cy - 0.005f && y <= cy + 0.075f;
  bool stem = x >= cx + outer - 0.085f && x <= cx + outer && y >= cy && y <= cy + 0.2f &&
              d2 <= outer * outer;
  return (ring && !opening) || bar || stem;
}

}  // namespace

std::vector<unsigned char> draw_icon(unsigned size) {
  std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4, 0);
  // Each pixel averages a grid of samples, which smooths the edges at the
  // small sizes without any drawing library.
  const int grid = 8;
  const float frame_t = std::max(0.045f, 1.0f / static_cast<float>(size));
  const float base_t = std::max(0.04f, 1.0f / static_cast<float>(size));
  for (unsigned py = 0; py < size; ++py) {
    for (unsigned px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < grid; ++sy) {
        for (int sx = 0; sx < grid; ++sx) {
          float x = (px + (sx + 0.5f) / grid) / size;
          float y = (py + (sy + 0.5f) / grid) / size;
          if (!inside_rounded_square(x, y, 0.18f)) continue;
          Rgb c = kTile;
          if (on_frame(x, y, 0.16f, 0.16f, 0.84f, 0.84f, frame_t)) c = kFrame;
          if (y >= 0.77f && y <= 0.77f + base_t && x >= 0.16f && x <= 0.84f) c = kBaseline;
          if (in_letter(x, y)) c = kInk;
          r += c.r;
          g += c.g;
          b += c.b;
          a += 255.0f;
        }
      }
      unsigned char* p = &pixels[(static_cast<size_t>(py) * size + px) * 4];
      if (a > 0) {
        // Colours are averaged over the covered samples only: straight alpha.
        float covered = a / 255.0f;
        p[0] = static_cast<unsigned char>(std::lround(r / covered));
        p[1] = static_cast<unsigned char>(std::lround(g / covered));
        p[2] = static_cast<unsigned char>(std::lround(b / covered));
        p[3] = static_cast<unsigned char>(std::lround(a / (grid * grid)));
      }
    }
  }
  return pixels;
}

}  // namespace glyphwick_icon
