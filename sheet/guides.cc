#include "sheet/guides.h"

#include <algorithm>
#include <climits>

#include "imgkit/rgbimg.h"

namespace {

int32_t clamp_int(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT_MIN), INT_MAX));
}

// A frame with its corner at (corner_x, corner_y) around a box of
// box_w x box_h pixels at (box_x, box_y): the extents carry the box's
// position as well as its size.
GuideBox frame(int64_t corner_x, int64_t corner_y, int64_t box_x, int64_t box_y, int64_t box_w,
               int64_t box_h) {
  return GuideBox{clamp_int(corner_x), clamp_int(corner_y), clamp_int(box_x + box_w - 1),
                  clamp_int(box_y + box_h - 1)};
}

}  // namespace

LineGuides line_guides(const TextRect& m, int baseline) {
  const int64_t width = int64_t{m.w} + 2 * kLineMargin;   // the line image's size
  const int64_t height = int64_t{m.h} + 2 * kLineMargin;
  LineGuides g;
  g.outer = frame(m.x, m.y, m.x, m.y, width, height);
  g.text_area = frame(int64_t{m.x} + kLineMargin, int64_t{m.y} + kLineMargin, m.x, m.y, m.w, m.h);
  // The baseline lies `baseline` rows below the text's top edge; the guide
  // is the row above it, between the margins.
  g.baseline_y = clamp_int(int64_t{m.y} + kLineMargin + baseline - 1);
  g.baseline_x0 = clamp_int(int64_t{m.x} + kLineMargin);
  g.baseline_x1 = clamp_int(int64_t{m.x} + width - 1 - kLineMargin);
  return g;
}

GuideBox rendered_frame(const TextRect& drawn) {
  return frame(drawn.x, drawn.y, drawn.x, drawn.y, drawn.w, drawn.h);
}

void draw_line_guides(RgbImage* image, const LineGuides& g) {
  rgbimg_draw_rect(image, g.outer.x, g.outer.y, g.outer.w, g.outer.h, kOuterFrameColor);
  rgbimg_draw_line(image, g.baseline_x0, g.baseline_y, g.baseline_x1, g.baseline_y,
                   kOuterFrameColor);
  rgbimg_draw_rect(image, g.text_area.x, g.text_area.y, g.text_area.w, g.text_area.h,
                   kTextAreaColor);
}

void draw_rendered_frame(RgbImage* image, const TextRect& drawn) {
  const GuideBox f = rendered_frame(drawn);
  rgbimg_draw_rect(image, f.x, f.y, f.w, f.h, kRenderedBoxColor);
}
