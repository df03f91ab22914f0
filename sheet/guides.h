// The four guides of a line image, as plain numbers and as pixels.
//
// A line image is the measured box with kLineMargin pixels on every side,
// and the text is drawn with its top-left at (kLineMargin, kLineMargin).
// Every guide frame is a GuideBox, given as rgbimg_draw_rect takes it: the
// corner (x, y) and the extents w, h to the far corner (x + w, y + h), both
// included. Each frame's extents are its box's own position plus its size
// less one, so the box's position counts twice: nothing for the measured
// box, which starts at (0, 0), but the drawn box starts at the margin, so its
// frame ends kLineMargin pixels beyond the drawn pixels on the right and at
// the bottom (rendered_frame). Sums past the int range are clamped; drawing
// clips at the image's edges.
#pragma once

#include <cstdint>

#include "render/text_types.h"

class RgbImage;

/// Margin around the measured box on every side of a line image.
constexpr int kLineMargin = 10;

/// Guide colours (colour words 0xRRGGBBAA).
constexpr uint32_t kOuterFrameColor = 0xFF33336F;   ///< outer frame and baseline row
constexpr uint32_t kTextAreaColor = 0x33FF336F;     ///< frame around the measured box
constexpr uint32_t kRenderedBoxColor = 0xFF33FF6F;  ///< frame around the drawn box

/// A frame as rgbimg_draw_rect takes it: corner and extents.
struct GuideBox {
  int32_t x, y, w, h;
};

/// The guides drawn before the text.
struct LineGuides {
  GuideBox outer;      ///< the border of the line image
  GuideBox text_area;  ///< around the measured box, placed at the margin
  int32_t baseline_y;  ///< the row just above the renderer's baseline
  int32_t baseline_x0, baseline_x1;  ///< the row's ends, both included
};

/// The guides of a line whose measured box is `measured` and whose baseline
/// lies `baseline` pixels below the text's top edge (which lies at
/// kLineMargin): the pixel size, or what FontRenderer::lastBaseline() says
/// for a shaped line with marks above the size.
LineGuides line_guides(const TextRect& measured, int baseline);

/// The frame around the box renderText reports as drawn.
GuideBox rendered_frame(const TextRect& drawn);

/// Draws the outer frame, the baseline row and the text-area frame, in that
/// order, into `image`.
void draw_line_guides(RgbImage* image, const LineGuides& guides);

/// Draws rendered_frame(drawn) into `image`.
void draw_rendered_frame(RgbImage* image, const TextRect& drawn);
