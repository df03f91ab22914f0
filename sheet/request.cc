#include "sheet/request.h"

#include <algorithm>
#include <new>
#include <utility>

#include "render/FontRenderer.h"
#include "sheet/line_runs.h"
#include "sheet/size_label.h"
#include "textutil/text.h"

// The request's variation and shaping settings on the renderer, in the
// order they build on each other: an instance, then axes over it, then the
// shaping. An empty instance or axis list leaves the design as it is, so
// that a renderer's kept glyphs survive a request that changes nothing.
bool apply_settings(FontRenderer& font, const SheetRequest& request, SheetPlan* plan) {
  std::string error;
  if (!request.instance.empty() && !font.setNamedInstance(request.instance, &error)) {
    plan->refused = SheetSetting::kInstance;
  } else if (!request.variations.empty() && !font.setVariations(request.variations, &error)) {
    plan->refused = SheetSetting::kVariations;
  } else {
    font.setShaping(request.shaping);
    if (!request.shaping ||
        font.setShapeOptions(request.shape, &error, &plan->absent_features)) {
      return true;
    }
    plan->refused = SheetSetting::kShaping;
  }
  plan->refused_why = error;
  plan->stop = SheetStop::kBadSetting;
  return false;
}

namespace {

// A progress callback for one size of several: the lines of the sizes
// before it count as done.
SheetProgress progress_of_block(const SheetProgress& progress, size_t block, size_t blocks) {
  if (!progress) return nullptr;
  return [&progress, block, blocks](size_t done, size_t pieces) {
    return progress(block * pieces + done, blocks * pieces);
  };
}

// Measures every size of the request into plan->blocks, stacking each under
// the last; false with the stop set when a size stops or the sizes together
// pass the budget.
bool measure_blocks(FontRenderer& font, const SheetProgress& progress, SheetPlan* plan) {
  const SheetRequest& r = plan->request;
  uint64_t width = 0, height = 0, largest = 0, glyph = 0;
  for (size_t k = 0; k < r.sizes.size(); ++k) {
    SheetBlock block;
    block.size = r.sizes[k];
    block.top = static_cast<uint32_t>(height);
    block.lines = lay_out_lines(font, plan->wide, block.size, r.bold, r.italic, false,
                                progress_of_block(progress, k, r.sizes.size()), sheet_look(r));
    plan->blocks.push_back(std::move(block));
    const SheetLines& lines = plan->blocks.back().lines;
    if (lines.stopped()) {
      plan->stop = lines.stop;
      plan->stop_block = k;
      return false;
    }
    if (lines.lines.empty()) continue;  // only empty lines
    width = std::max<uint64_t>(width, uint64_t{plan->gutter} + lines.max_width);
    height += lines.sum_height;
    largest = std::max(largest, lines.largest_line);
    glyph = std::max(glyph, lines.largest_glyph);
    // Each size alone fits (its lines checked themselves); together, with
    // the gutter, they may not.
    const uint64_t peak = render_peak_bytes(width, height, largest, glyph);
    if (peak > kRenderBudgetBytes || height > 0x7FFFFFFF) {
      plan->stop = SheetStop::kSheetTooLarge;
      plan->stop_block = k;
      plan->whole = true;
      plan->stop_bytes = peak;
      return false;
    }
    plan->peak_bytes = peak;
  }
  if (height == 0) width = 0;
  plan->width = static_cast<uint32_t>(width);
  plan->height = static_cast<uint32_t>(height);
  return true;
}

}  // namespace

SheetLook sheet_look(const SheetRequest& request) {
  SheetLook look;
  look.mode = request.mode;
  if (request.foreground || request.background) {
    look.blend = InkBlend::kOver;
    look.text = request.foreground.value_or(kTextColor);
    look.line_background = request.background.value_or(kLineBackgroundColor);
  }
  return look;
}

const SheetLines* SheetPlan::stopped_lines() const {
  if (blocks.empty()) return nullptr;
  return &blocks[stopped() && stop_block < blocks.size() ? stop_block : 0].lines;
}

uint32_t SheetPlan::missing() const {
  uint32_t sum = 0;
  for (const SheetLineReport& r : reports) sum += r.missing;
  return sum;
}

SheetPlan plan_sheet(FontRenderer& font, const SheetRequest& request,
                     const SheetProgress& progress) {
  SheetPlan plan;
  try {
    plan.request = request;
    plan.request.text.clear();
    if (!apply_settings(font, request, &plan)) return plan;
    plan.pieces = split_text(request.text, '\n');
    plan.wide = wide_pieces(plan.pieces);
    if (request.size_labels) plan.gutter = label_gutter_width(request.sizes);
    measure_blocks(font, progress, &plan);
  } catch (const std::bad_alloc&) {
    plan.stop = SheetStop::kNoMemory;
    plan.stop_block = plan.blocks.empty() ? 0 : plan.blocks.size() - 1;
  }
  return plan;
}

RgbImagePtr new_picture(const SheetPlan& plan, uint32_t background) {
  if (plan.stopped() || plan.empty()) return nullptr;
  try {
    const uint32_t fill = plan.request.background.value_or(background);
    return RgbImagePtr(rgbimg_create(plan.width, plan.height, 4, fill));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// The report of a line just drawn onto the picture.
SheetLineReport line_report(FontRenderer& font, const SheetPlan& plan, const SheetBlock& block,
                            const SheetLine& line, uint32_t top) {
  SheetLineReport r;
  r.size = block.size;
  r.piece = line.piece;
  r.measured = line.measured;
  r.rendered_ok = line.rendered_ok;
  r.rendered = line.rendered;
  r.left = plan.gutter;
  r.top = top;
  r.width = line.width;
  r.height = line.height;
  r.missing = line.missing;
  // Asked while the renderer still has the line's size and style.
  if (plan.request.want_glyphs) font.lineGlyphs(plan.wide[line.piece].c_str(), &r.glyphs);
  return r;
}

}  // namespace

bool draw_sheet(FontRenderer& font, SheetPlan* plan, RgbImage* target,
                const SheetProgress& progress) {
  if (plan->stopped() || target == nullptr) return false;
  const SheetRequest& r = plan->request;
  plan->reports.clear();
  try {
    for (size_t k = 0; k < plan->blocks.size(); ++k) {
      SheetBlock& block = plan->blocks[k];
      uint32_t top = block.top;
      const LineDrawn report = [&](const SheetLine& line) {
        plan->reports.push_back(line_report(font, *plan, block, line, top));
        top += line.height;
      };
      if (!draw_lines_onto(font, plan->wide, block.size, r.bold, r.italic, target,
                           static_cast<int>(plan->gutter), static_cast<int>(block.top),
                           &block.lines, progress_of_block(progress, k, plan->blocks.size()),
                           report, sheet_look(r))) {
        plan->stop = block.lines.stop;
        plan->stop_block = k;
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    plan->stop = SheetStop::kNoMemory;
    return false;
  }
  if (plan->gutter != 0) {
    // Each size stands where its sheet's first line of glyphs stands: on
    // the row above its baseline.
    for (const SheetBlock& block : plan->blocks) {
      if (block.lines.lines.empty()) continue;
      draw_size_label(target->pixels(), static_cast<unsigned>(target->w()), plan->gutter,
                      block.top, block.lines.sum_height,
                      static_cast<unsigned>(block.lines.lines.front().baseline_y - 1), block.size);
    }
  }
  return true;
}

RgbImagePtr make_picture(FontRenderer& font, SheetPlan* plan, const SheetRequest& request,
                         uint32_t background) {
  *plan = plan_sheet(font, request);
  if (plan->stopped() || plan->empty()) return nullptr;
  RgbImagePtr picture = new_picture(*plan, background);
  if (!picture) {
    plan->stop = SheetStop::kNoMemory;
    return nullptr;
  }
  if (!draw_sheet(font, plan, picture.get())) return nullptr;
  return picture;
}
