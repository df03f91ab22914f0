#include "sheet/sheet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include <FL/Fl_RGB_Image.H>

#include "imgkit/rgbimg.h"
#include "sheet/guides.h"
#include "textutil/text.h"

int size_from_value(double value) {
  // The size field takes any number typed into it; converting one outside
  // the int range to int would be undefined.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(value);
}

namespace {

// Ends a run at piece `piece`: every line image made so far goes.
void stop_run(SheetLines* result, SheetStop why, size_t piece, const TextRect& measured) {
  result->stop = why;
  result->stop_piece = piece;
  result->stop_measured = measured;
  for (SheetLine& line : result->lines) line.image.reset();
}

// The renderer's state for every line: size, opaque white, the style.
void set_line_style(FontRenderer& font, int size, bool bold, bool italic) {
  font.setSize(static_cast<uint32_t>(size));
  font.setColor(kTextColor);
  font.setBold(false);
  font.setItalic(false);
  if (bold) font.setBold(true);
  if (italic) font.setItalic(true);
}

// Measures one line and sizes its image; kNone with `line` filled, or why
// the run has to stop here. `m` keeps the measurement either way.
SheetStop measure_line(FontRenderer& font, const std::u16string& wide, const SheetLines& so_far,
                       SheetLine* line, TextRect* m) {
  *m = TextRect{0, 0, 0, 0};
  font.measureText(wide.c_str(), m);
  if (m->w == 0 || m->h <= 0) return SheetStop::kUnmeasurable;

  // The measured box with a margin on every side. A line image over the
  // memory budget cannot be made (a width that the renderer reports as
  // negative has wrapped past the int range).
  int64_t W = static_cast<int64_t>(m->w) + 2 * kLineMargin;
  int64_t H = static_cast<int64_t>(m->h) + 2 * kLineMargin;
  if (W <= 0 || static_cast<uint64_t>(W) * static_cast<uint64_t>(H) * 4 > kMaxImageBytes) {
    return SheetStop::kNoMemory;
  }
  // The sheet must hold this line too; its height is 32-bit and its byte
  // count within the budget, so a run that would pass either ends here
  // rather than making a sheet of the wrong size.
  uint64_t sum_height = static_cast<uint64_t>(so_far.sum_height) + static_cast<uint64_t>(H);
  uint64_t max_width = std::max<uint64_t>(so_far.max_width, static_cast<uint64_t>(W));
  if (sum_height > UINT32_MAX || max_width * sum_height * 4 > kMaxImageBytes) {
    return SheetStop::kSheetTooLarge;
  }
  line->measured = *m;
  line->width = static_cast<uint32_t>(W);
  line->height = static_cast<uint32_t>(H);
  return SheetStop::kNone;
}

// The framed line image of a measured line, with its text drawn; false when
// the image cannot be allocated (null when the byte count does not fit,
// std::bad_alloc when the memory is not there: either way the line cannot
// be shown, and a sheet without it would misrepresent the text, so the run
// ends like a line that cannot be measured).
bool draw_line_image(FontRenderer& font, const std::u16string& wide, int size, SheetLine* line) {
  line->image.reset(rgbimg_create(line->width, line->height, 4, kLineBackgroundColor));
  Fl_RGB_Image* img = line->image.get();
  if (!img) return false;

  draw_line_guides(img, line_guides(line->measured, size));
  TextRect drawn = line->measured;
  line->rendered_ok = font.renderText(&img, kLineMargin, kLineMargin, wide.c_str(), &drawn);
  line->missing = font.lastMissing();
  if (line->rendered_ok) {
    line->rendered = drawn;
    draw_rendered_frame(img, drawn);
  }
  return true;
}

// Every non-empty line of `text` measured and sized, in text order, and
// with its image drawn when `draw` is set. A stop ends the run there and
// releases every line image.
SheetLines lay_out_lines(FontRenderer& font, const std::vector<std::string>& pieces, int size,
                         bool bold, bool italic, bool draw,
                         const SheetProgress& progress = nullptr) {
  SheetLines result;
  result.pieces = pieces.size();
  size_t piece = 0;
  TextRect m{0, 0, 0, 0};
  try {
    for (piece = 0; piece < pieces.size(); ++piece) {
      const std::string& line_text = pieces[piece];
      // An empty line makes no image and leaves no gap in the sheet.
      if (line_text.empty()) continue;
      std::u16string wide = utf8_to_utf16(line_text.data(), line_text.size());
      set_line_style(font, size, bold, italic);
      SheetLine line;
      line.piece = piece;
      SheetStop stop = measure_line(font, wide, result, &line, &m);
      if (stop == SheetStop::kNone && draw && !draw_line_image(font, wide, size, &line)) {
        stop = SheetStop::kNoMemory;
      }
      if (stop != SheetStop::kNone) {
        stop_run(&result, stop, piece, m);
        return result;
      }
      // Where the line sits and where its text starts, for whoever points
      // into the sheet: the baseline lies just below the guide's row.
      line.top = result.sum_height;
      line.origin_x = kLineMargin;
      line.origin_y = kLineMargin;
      line.baseline_y = static_cast<int32_t>(
          std::min<int64_t>(int64_t{line_guides(line.measured, size).baseline_y} + 1, INT32_MAX));
      result.max_width = std::max(result.max_width, line.width);
      result.sum_height += line.height;
      result.lines.push_back(std::move(line));
      if (progress && !progress(piece + 1, pieces.size())) {
        stop_run(&result, SheetStop::kCancelled, piece, m);
        return result;
      }
    }
  } catch (const std::bad_alloc&) {
    stop_run(&result, SheetStop::kNoMemory, piece, m);
  }
  return result;
}

}  // namespace

SheetLines make_sheet_lines(FontRenderer& font, const std::string& text, int size, bool bold,
                            bool italic, const SheetProgress& progress) {
  try {
    return lay_out_lines(font, split_text(text, '\n'), size, bold, italic, true, progress);
  } catch (const std::bad_alloc&) {
    SheetLines result;
    stop_run(&result, SheetStop::kNoMemory, 0, TextRect{0, 0, 0, 0});
    return result;
  }
}

RgbImagePtr stack_images(std::vector<RgbImagePtr> parts, uint32_t width, uint32_t height,
                         uint32_t background, uint32_t left) {
  RgbImagePtr stack(rgbimg_create(width, height, 4, background));
  if (!stack) return nullptr;
  int y = 0;
  for (RgbImagePtr& part : parts) {
    if (!part) continue;
    rgbimg_draw_image(stack.get(), part.get(), static_cast<int>(left), y, 1.0f);
    y += part->h();
    part.reset();
  }
  return stack;
}

RgbImagePtr compose_sheet(SheetLines& lines, uint32_t background) {
  if (lines.stopped()) return nullptr;
  RgbImagePtr sheet;
  try {
    std::vector<RgbImagePtr> parts;
    for (SheetLine& line : lines.lines) parts.push_back(std::move(line.image));
    sheet = stack_images(std::move(parts), lines.max_width, lines.sum_height, background);
  } catch (const std::bad_alloc&) {
    sheet = nullptr;
  }
  for (SheetLine& line : lines.lines) line.image.reset();
  return sheet;
}

namespace {

// Draws each measured line's image and composites it onto the sheet at once,
// releasing it before the next is drawn. False when a line image cannot be
// allocated; the run is then stopped at that line.
bool draw_onto_sheet(FontRenderer& font, const std::vector<std::string>& pieces, int size,
                     bool bold, bool italic, Fl_RGB_Image* sheet, SheetLines* lines) {
  int y = 0;
  for (SheetLine& line : lines->lines) {
    const std::string& line_text = pieces[line.piece];
    std::u16string wide = utf8_to_utf16(line_text.data(), line_text.size());
    set_line_style(font, size, bold, italic);
    bool drawn = false;
    try {
      drawn = draw_line_image(font, wide, size, &line);
    } catch (const std::bad_alloc&) {
      drawn = false;
    }
    if (!drawn) {
      stop_run(lines, SheetStop::kNoMemory, line.piece, line.measured);
      return false;
    }
    rgbimg_draw_image(sheet, line.image.get(), 0, y, 1.0f);
    y += line.image->h();
    line.image.reset();
  }
  return true;
}

}  // namespace

RgbImagePtr make_sheet(FontRenderer& font, const std::string& text, int size, bool bold,
                       bool italic, uint32_t background, SheetLines* lines) {
  SheetLines local;
  RgbImagePtr sheet;
  std::vector<std::string> pieces;
  try {
    pieces = split_text(text, '\n');
  } catch (const std::bad_alloc&) {
    stop_run(&local, SheetStop::kNoMemory, 0, TextRect{0, 0, 0, 0});
  }
  // The measurements size the sheet first; then each line image lives only
  // until it is composited, so the sheet and one line image are all the
  // pixels held at once.
  if (!local.stopped()) local = lay_out_lines(font, pieces, size, bold, italic, false);
  if (!local.stopped() && !local.lines.empty()) {
    try {
      sheet.reset(rgbimg_create(local.max_width, local.sum_height, 4, background));
    } catch (const std::bad_alloc&) {
      sheet.reset();  // no sheet; the lines keep their measurements
    }
  }
  if (sheet && !draw_onto_sheet(font, pieces, size, bold, italic, sheet.get(), &local)) {
    sheet.reset();
  }
  if (lines) *lines = std::move(local);
  return sheet;
}
