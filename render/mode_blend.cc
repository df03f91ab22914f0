// Channel-wise blends of grey and subpixel coverage, added or laid over.
#include "render/mode_blend.h"

#include <algorithm>

#include "common/pixel_math.h"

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

template <bool Over>
void blend_rows(const ChannelBlend& job) {
  const float alpha = job.ink[3];
  for (int r = 0; r < job.rows; ++r) {
    const unsigned char* cov = job.coverage + r * job.rowStep;
    unsigned char* px = job.pixels + static_cast<size_t>(r) * job.rowStride;
    for (int x = 0; x < job.columns; ++x, cov += job.pixelStep, px += job.depth) {
      const unsigned cr = cov[0], cg = cov[job.channelStep], cb = cov[2 * job.channelStep];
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

}  // namespace

void blend_channels(const ChannelBlend& job) {
  if (job.depth != 1 && job.depth != 3 && job.depth != 4) return;
  if (job.over) {
    blend_rows<true>(job);
  } else {
    blend_rows<false>(job);
  }
}
