#include "sheet/sheet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "imgkit/rgbimg.h"
#include "sheet/guides.h"
#include "sheet/line_runs.h"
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

// The renderer's state for every line: size, the look's mode and ink, the
// style.
void set_line_style(FontRenderer& font, int size, bool bold, bool italic, const SheetLook& look) {
  font.setRenderMode(look.mode);
  font.setSize(static_cast<uint32_t>(size));
  font.setColor(look.text);
  font.setInkBlend(look.blend);
  font.setBold(false);
  font.setItalic(false);
  if (bold) font.setBold(true);
  if (italic) font.setItalic(true);
}

// Why a measurement failed, as the stop it makes.
SheetStop measure_stop(const FontRenderer& font) {
  switch (font.lastFailure()) {
    case MeasureFailure::kGlyph:
      return SheetStop::kBrokenFont;
    case MeasureFailure::kTooLarge:
      return SheetStop::kLineTooLarge;
    case MeasureFailure::kNone:
    case MeasureFailure::kNoText:
      break;
  }
  return SheetStop::kUnmeasurable;
}

// Measures one line and sizes its image; kNone with `line` filled, or why
// the run has to stop here. `m` keeps the measurement either way; `held`
// is what line images kept until the sheet is composed already take.
SheetStop measure_line(FontRenderer& font, const std::u16string& wide, uint64_t held,
                       SheetLines* so_far, SheetLine* line, TextRect* m) {
  *m = TextRect{0, 0, 0, 0};
  if (!font.measureText(wide.c_str(), m)) {
    so_far->stop_glyph = font.failedGlyph();
    const SheetStop stop = measure_stop(font);
    if (stop != SheetStop::kUnmeasurable) return stop;
  }
  if (m->w <= 0 || m->h <= 0) {
    // A line that measures but holds no ink (a space, a zero-width space, a
    // bidi control) is left out, as an empty line is.
    if (m->w == 0 && m->h > 0 && font.lastFailure() == MeasureFailure::kNone) {
      line->width = 0;
      return SheetStop::kNone;
    }
    return SheetStop::kUnmeasurable;
  }

  // The measured box with a margin on every side; the image alone, and the
  // Render with it, must stay within the budget.
  const uint64_t W = static_cast<uint64_t>(m->w) + 2 * kLineMargin;
  const uint64_t H = static_cast<uint64_t>(m->h) + 2 * kLineMargin;
  const uint64_t area = W * H;  // two sides below 2^32 + 20: no wrap
  const uint64_t bytes = area <= UINT64_MAX / 4 ? area * 4 : UINT64_MAX;
  const uint64_t glyph = font.lastGlyphBytes();
  const uint64_t alone = render_peak_bytes(W, H, bytes, glyph);
  if (alone > kRenderBudgetBytes) {
    so_far->stop_bytes = alone;
    return SheetStop::kLineTooLarge;
  }
  const uint64_t max_width = std::max<uint64_t>(so_far->max_width, W);
  const uint64_t sum_height = uint64_t{so_far->sum_height} + H;
  const uint64_t peak = render_peak_bytes(max_width, sum_height,
                                          std::max(so_far->largest_line, bytes),
                                          std::max(so_far->largest_glyph, glyph)) +
                        held;
  if (peak > kRenderBudgetBytes) {
    so_far->stop_bytes = peak;
    return SheetStop::kSheetTooLarge;
  }
  line->measured = *m;
  line->width = static_cast<uint32_t>(W);
  line->height = static_cast<uint32_t>(H);
  // The baseline lies the size below the text's top, or lower when shaped
  // marks rise above the size.
  line->baseline_y = static_cast<int32_t>(
      std::min<int64_t>(int64_t{kLineMargin} + font.lastBaseline(), INT32_MAX));
  return SheetStop::kNone;
}

// The framed line image of a measured line, with its text drawn; false when
// the image cannot be allocated (null when the byte count does not fit,
// std::bad_alloc when the memory is not there: either way the line cannot
// be shown, and a sheet without it would misrepresent the text, so the run
// ends like a line that cannot be measured).
bool draw_line_image(FontRenderer& font, const std::u16string& wide, SheetLine* line,
                     uint32_t background) {
  line->image.reset(rgbimg_create(line->width, line->height, 4, background));
  RgbImage* img = line->image.get();
  if (!img) return false;

  draw_line_guides(img, line_guides(line->measured, line->baseline_y - kLineMargin));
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
// with its image drawn when `draw` is set (the images are then held until
// the sheet is composed, and count in the budget). A stop ends the run
// there and releases every line image.
}  // namespace

std::vector<std::u16string> wide_pieces(const std::vector<std::string>& pieces) {
  std::vector<std::u16string> wide;
  wide.reserve(pieces.size());
  for (const std::string& piece : pieces) wide.push_back(utf8_to_utf16(piece.data(), piece.size()));
  return wide;
}

SheetLines lay_out_lines(FontRenderer& font, const std::vector<std::u16string>& pieces, int size,
                         bool bold, bool italic, bool draw, const SheetProgress& progress,
                         const SheetLook& look) {
  SheetLines result;
  result.pieces = pieces.size();
  size_t piece = 0;
  TextRect m{0, 0, 0, 0};
  uint64_t held = 0;
  try {
    for (piece = 0; piece < pieces.size(); ++piece) {
      const std::u16string& wide = pieces[piece];
      // An empty line makes no image and leaves no gap in the sheet.
      if (wide.empty()) continue;
      set_line_style(font, size, bold, italic, look);
      SheetLine line;
      line.piece = piece;
      SheetStop stop = measure_line(font, wide, held, &result, &line, &m);
      if (stop == SheetStop::kNone && line.width == 0) continue;  // nothing to see
      if (stop == SheetStop::kNone && draw &&
          !draw_line_image(font, wide, &line, look.line_background)) {
        stop = SheetStop::kNoMemory;
      }
      if (stop != SheetStop::kNone) {
        stop_run(&result, stop, piece, m);
        return result;
      }
      // Where the line sits and where its text starts, for whoever points
      // into the sheet (its baseline_y, just below the guide's row, came
      // with the measurement).
      line.top = result.sum_height;
      line.origin_x = kLineMargin;
      line.origin_y = kLineMargin;
      const uint64_t bytes = uint64_t{line.width} * line.height * 4;
      if (draw) held += bytes;
      result.largest_line = std::max(result.largest_line, bytes);
      result.largest_glyph = std::max(result.largest_glyph, font.lastGlyphBytes());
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

SheetLines make_sheet_lines(FontRenderer& font, const std::string& text, int size, bool bold,
                            bool italic, const SheetProgress& progress) {
  try {
    return lay_out_lines(font, wide_pieces(split_text(text, '\n')), size, bold, italic, true,
                         progress);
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

SheetLines measure_sheet_lines(FontRenderer& font, const std::string& text, int size, bool bold,
                               bool italic, const SheetProgress& progress) {
  try {
    return lay_out_lines(font, wide_pieces(split_text(text, '\n')), size, bold, italic, false,
                         progress);
  } catch (const std::bad_alloc&) {
    SheetLines result;
    stop_run(&result, SheetStop::kNoMemory, 0, TextRect{0, 0, 0, 0});
    return result;
  }
}

bool draw_lines_onto(FontRenderer& font, const std::vector<std::u16string>& pieces, int size,
                     bool bold, bool italic, RgbImage* target, int x, int y, SheetLines* lines,
                     const SheetProgress& progress, const LineDrawn& drawn_line,
                     const SheetLook& look) {
  for (SheetLine& line : lines->lines) {
    bool drawn = false;
    try {
      set_line_style(font, size, bold, italic, look);
      drawn = draw_line_image(font, pieces[line.piece], &line, look.line_background);
    } catch (const std::bad_alloc&) {
      drawn = false;
    }
    if (!drawn) {
      stop_run(lines, SheetStop::kNoMemory, line.piece, line.measured);
      return false;
    }
    rgbimg_draw_image(target, line.image.get(), x, y, 1.0f);
    y += line.image->h();
    line.image.reset();
    if (drawn_line) drawn_line(line);
    if (progress && !progress(line.piece + 1, lines->pieces)) {
      stop_run(lines, SheetStop::kCancelled, line.piece, line.measured);
      return false;
    }
  }
  return true;
}

bool draw_sheet_lines(FontRenderer& font, const std::string& text, int size, bool bold, bool italic,
                      SheetLines* lines, RgbImage* target, int x, int y,
                      const SheetProgress& progress) {
  if (lines->stopped() || target == nullptr) return false;
  std::vector<std::u16string> pieces;
  try {
    pieces = wide_pieces(split_text(text, '\n'));
  } catch (const std::bad_alloc&) {
    stop_run(lines, SheetStop::kNoMemory, 0, TextRect{0, 0, 0, 0});
    return false;
  }
  return draw_lines_onto(font, pieces, size, bold, italic, target, x, y, lines, progress, nullptr);
}

RgbImagePtr new_sheet(const SheetLines& lines, uint32_t background) {
  if (lines.stopped() || lines.lines.empty()) return nullptr;
  try {
    return RgbImagePtr(rgbimg_create(lines.max_width, lines.sum_height, 4, background));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

RgbImagePtr make_sheet(FontRenderer& font, const std::string& text, int size, bool bold,
                       bool italic, uint32_t background, SheetLines* lines) {
  // The measurements size the sheet first; then each line image lives only
  // until it is composited, so the sheet and one line image are all the
  // pixels held at once.
  SheetLines local = measure_sheet_lines(font, text, size, bold, italic);
  RgbImagePtr sheet = new_sheet(local, background);
  if (sheet && !draw_sheet_lines(font, text, size, bold, italic, &local, sheet.get(), 0, 0)) {
    sheet.reset();
  }
  if (lines) *lines = std::move(local);
  return sheet;
}

uint64_t render_peak_bytes(uint64_t width, uint64_t height, uint64_t largest_line,
                           uint64_t largest_glyph) {
  // Saturating at UINT64_MAX, so that two sides near 2^32 are too large
  // rather than a wrapped small count.
  constexpr uint64_t kMax = UINT64_MAX;
  auto times = [](uint64_t a, uint64_t b) { return a != 0 && b > kMax / a ? kMax : a * b; };
  auto plus = [](uint64_t a, uint64_t b) { return b > kMax - a ? kMax : a + b; };
  uint64_t bytes = times(times(width, height), 4);
  bytes = plus(plus(bytes, largest_line), largest_glyph);
  bytes = plus(bytes, times(height, 8));
  return plus(bytes, kFixedReserveBytes);
}

namespace {

std::string mib(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

std::string stop_reason(const SheetLines& lines, int size) {
  const std::string at = " at size " + std::to_string(size);
  const std::string budget = "the " + mib(kRenderBudgetBytes) + " memory budget of a Render";
  switch (lines.stop) {
    case SheetStop::kUnmeasurable:
      return "cannot be measured" + at + " (width " + std::to_string(lines.stop_measured.w) +
             ", height " + std::to_string(lines.stop_measured.h) + ")";
    case SheetStop::kBrokenFont:
      return "cannot be drawn: glyph " + std::to_string(lines.stop_glyph) +
             " of the font does not load" + at +
             " (the font is broken, or holds that glyph in no form that can be drawn)";
    case SheetStop::kLineTooLarge:
      if (lines.stop_bytes == 0) return "is too large" + at + ": its box passes 2^31 pixels";
      return "is too large" + at + ": its image needs " + mib(lines.stop_bytes) + ", past " +
             budget;
    case SheetStop::kSheetTooLarge:
      return "takes the text past " + budget + at + " (it would need " +
             mib(lines.stop_bytes) + " with this line)";
    case SheetStop::kNoMemory:
      return "cannot be drawn" + at + ": not enough memory for its image";
    case SheetStop::kCancelled:
      return "was being drawn when the Render was cancelled";
    case SheetStop::kBadSetting:
      return "cannot be set: the font refuses a setting" + at;
    case SheetStop::kNone:
      break;
  }
  return "";
}
