// The blends of the ways of rendering beyond the default, private to
// render/: coverage laid over the pixels (InkBlend::kOver), and subpixel
// coverage, one coverage per colour channel, in either ink blend. The
// default (grey coverage added, render/glyph_blend.h) does not come here.
//
// For each pixel, with a_R, a_G, a_B the coverage of its three channels (the
// one grey coverage three times for grey bitmaps) as fractions of 255,
// a_A = max(a_R, a_G, a_B), ink the colour times its alpha and p a byte's
// fraction of 255, each byte becomes trunc(min(v, 1) * 255) with
//   added:     v = ink_c * a_c + p
//   laid over: v = ink_c * a_c + p * (1 - alpha * a_c)
// for the colour bytes, and the same with a_A and the alpha for the alpha
// byte; single precision, in that order. A grey image (depth 1) takes the
// alpha byte's formula; a depth-3 image has no alpha byte.
#pragma once

#include <cstddef>
#include <cstdint>

/// Everything the rows of one glyph need, fixed before the row loop starts.
/// Channel c (R, G, B) of pixel x in row r has its coverage at
/// coverage + r * rowStep + x * pixelStep + c * channelStep.
struct ChannelBlend {
  const unsigned char* coverage;
  ptrdiff_t rowStep, pixelStep, channelStep;
  unsigned char* pixels;  // image pixel of the first blended row and column
  size_t rowStride;       // image bytes per row
  int depth;              // 1, 3 or 4; other depths are left alone
  int rows, columns;      // already clipped to the image
  float ink[4];           // as coverage_ink makes it
  bool over;              // laid over rather than added
};

/// Blends the job's coverage into its pixels.
void blend_channels(const ChannelBlend& job);
