// Glyph blending, private to render/: the pixel work of
// FontRenderer::renderText once a glyph bitmap has been clipped to the image
// (render/glyph_draw.h): coverage in the ink, colour glyphs in their own
// colours.
//
// Each image byte p under a coverage byte a becomes
// trunc(min(ink * a/255 + p/255, 1) * 255), with ink the colour times its
// alpha (the alpha itself for an alpha or grey byte). Pixels are 1 (grey),
// 3 (R, G, B) or 4 (R, G, B, A) bytes; other depths are left alone. A
// coverage of 0 leaves its pixel's bytes exactly as they were. Large glyphs
// are blended by the OpenMP team, row by row, with the bytes a single thread
// gives.
#pragma once

#include <cstddef>
#include <cstdint>

// Overridable at build time so the benchmark can find where threads pay.
#ifndef GLYPHWICK_PARALLEL_BLEND_PIXELS
#define GLYPHWICK_PARALLEL_BLEND_PIXELS 262144u
#endif

/// A glyph bitmap is blended by a team of one thread per this many pixels
/// (rows x columns), at most the OpenMP thread count; one with fewer than
/// twice as many stays on the calling thread, where it finishes sooner than
/// a parallel region can start.
constexpr uint32_t kParallelBlendPixels = GLYPHWICK_PARALLEL_BLEND_PIXELS;

/// Everything the rows of one glyph need, fixed before the row loop starts.
struct CoverageBlend {
  const unsigned char* coverage;  // first byte of the first blended row
  int pitch;
  unsigned char* pixels;  // image pixel of the first blended row and column
  size_t rowStride;       // image bytes per row
  int depth;
  int rows;     // blended rows (already clipped to the image)
  int columns;  // blended columns (already clipped to the image)
  float ink[4];  // per channel: colour x alpha (alpha itself for the last)
  /// Laid over (InkBlend::kOver) instead of added: blended by
  /// render/mode_blend.h, not by the row loops here.
  bool over = false;
};

/// Sets `ink` from a colour word 0xRRGGBBAA: each colour times the alpha,
/// then the alpha, all as fractions of 255.
void coverage_ink(uint32_t color, float ink[4]);

/// The copies of the row loops, which give the same bytes: kBest is the one
/// blend_coverage runs on this processor, kPlain the one every processor
/// runs (SSE2 on x86-64), kAvx2 the eight-pixel one for 256-bit vectors.
enum class BlendCopy { kBest, kPlain, kAvx2 };

/// Blends the job's coverage rows into its pixel rows; depths other than 1,
/// 3 and 4 are left alone.
void blend_coverage(const CoverageBlend& job);

/// blend_coverage with the named copy; false, with nothing blended, when
/// this build or this processor has no such copy.
bool blend_coverage_with(const CoverageBlend& job, BlendCopy copy);

/// Lays `rows` x `columns` premultiplied B, G, R, A pixels (a colour glyph,
/// rows `pitch` bytes apart) over the image pixels from `first`, in their
/// own colours: each colour byte becomes src + dst x (255 - a) / 255 and the
/// alpha a + alpha x (255 - a) / 255, rounded; a grey pixel takes the
/// source's luminance. A fully transparent source pixel leaves its pixel as
/// it was.
void blend_bgra(const unsigned char* bgra, int pitch, unsigned char* first, size_t rowStride,
                int depth, int rows, int columns);
