// Render sheet composition without a window. The text is cut into lines at
// '\n'; each non-empty line is measured by a FontRenderer (a line that
// measures 0 wide, of spaces or invisible characters only, is left out
// like an empty line), drawn with its
// top-left at (kLineMargin, kLineMargin) into its own line image that much
// larger than the measurement on every side, and framed by four guides
// (sheet/guides.h); the line images are then stacked top to bottom,
// left-aligned, into one sheet. The main window and
// the headless tools make the identical sheet with these functions.
//
// Two roads make the same pixels:
//   - measure_sheet_lines sizes every line against the memory budget of a
//     Render, new_sheet makes the empty sheet and draw_sheet_lines draws
//     each line image onto it (or onto any larger picture, at an offset)
//     and releases it before the next: the sheet and one line image are
//     the most pixels held. make_sheet is the three in a row; the window
//     and the command line's waterfall take them one by one.
//   - make_sheet_lines keeps every framed line image until compose_sheet
//     stacks them onto the sheet; the budget then counts them too.
// A text past the budget stops before any pixel is made, and the stop says
// whether a line or the whole text is too large, a glyph of the font does
// not load, or an allocation failed (stop_reason puts it in words).
//
// Colours are colour words 0xRRGGBBAA. Images are depth-4 RGBA images of the
// image toolkit (imgkit/rgbimg.h), each held by an RgbImagePtr: a line
// owns its line image, the caller the sheet (which it may release() to a
// viewer, which then owns it). Nothing here throws: an allocation that fails
// ends the run as a result value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/palette.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/guides.h"

/// Background and text colours of a line image (the guides' colours are in
/// sheet/guides.h).
constexpr uint32_t kLineBackgroundColor = 0x1010107F;  ///< line image background
constexpr uint32_t kTextColor = 0xFFFFFFFF;            ///< opaque white text
/// The window's sheet background: the window's colour, opaque.
constexpr uint32_t kSheetBackgroundColor = (kWindowRgb << 8) | 0xFF;
/// How a sheet's lines are drawn beyond their size and styles: the way the
/// font is rendered, the text colour and how it meets the line image's
/// background, and that background. The default is the sheet as it always
/// was: FreeType's default rendering, opaque white added onto the dark
/// translucent line.
struct SheetLook {
  RenderMode mode{};
  uint32_t text = kTextColor;
  InkBlend blend = InkBlend::kAdd;
  uint32_t line_background = kLineBackgroundColor;
};

/// The most bytes one Render may hold at once (1 GiB): its line images, its
/// sheet (or the command line's whole picture, every size of a waterfall
/// on it), the glyph coverage drawn into them and the PNG encoder's buffers,
/// all together. A size typed far beyond the field's range asks for
/// gigabytes even for one narrow glyph (a "." at 100000 px measures
/// 6784 x 100000); the system would hand out that memory and then run short
/// of it while the fill touches every page, long before new[] could fail.
/// A text that would pass the budget is refused before anything is made.
constexpr uint64_t kRenderBudgetBytes = uint64_t{1} << 30;
/// The most bytes one line image or sheet may take: the whole budget.
constexpr uint64_t kMaxImageBytes = kRenderBudgetBytes;
/// The part of the budget set aside for buffers of a fixed size: the glyph
/// cache's kept coverage and the encoder's compression state.
constexpr uint64_t kFixedReserveBytes = uint64_t{48} << 20;

/// What a Render holds at its peak when its picture is width x height, its
/// largest line image takes `largest_line` bytes and its largest glyph's
/// coverage `largest_glyph`: all three, the encoder's row table (8 bytes a
/// row) and kFixedReserveBytes. Saturates at UINT64_MAX.
uint64_t render_peak_bytes(uint64_t width, uint64_t height, uint64_t largest_line,
                           uint64_t largest_glyph);

/// The pixel size of a size field value: truncated toward zero, saturated to
/// the int range; 0 for a value that is not a number.
int size_from_value(double value);

/// One line of the sheet.
struct SheetLine {
  size_t piece = 0;               ///< index of the line among split_text's pieces
  TextRect measured{0, 0, 0, 0};  ///< measureText's box, before the margins
  TextRect rendered{0, 0, 0, 0};  ///< renderText's box; meaningful when rendered_ok
  bool rendered_ok = false;       ///< renderText returned true (the drawn box is framed)
  uint32_t missing = 0;           ///< characters of the line the font has no glyph for
  uint32_t width = 0;             ///< line image width: measured.w + 2 * kLineMargin
  uint32_t height = 0;            ///< line image height: measured.h + 2 * kLineMargin
  uint32_t top = 0;               ///< the line image's first row in the sheet
  int32_t origin_x = 0;           ///< where its text is drawn from, in the line image
  int32_t origin_y = 0;
  int32_t baseline_y = 0;  ///< the first row below the text's baseline, in the line image
  RgbImagePtr image;              ///< null once composed or when the run stopped
};

/// Why a run of make_sheet_lines ended before its last line.
enum class SheetStop {
  kNone,           ///< every visible line has its image
  kUnmeasurable,   ///< a line could not be measured (no font), or measured a height of 0 or less
  kBrokenFont,     ///< a glyph of a line does not load (stop_glyph names it)
  kLineTooLarge,   ///< a line's box, or its image alone, passes the budget
  kSheetTooLarge,  ///< the lines so far and this one would pass the budget
  kNoMemory,       ///< an image could not be allocated within the budget
  kCancelled,      ///< the progress callback asked the run to stop
  kBadSetting,     ///< the font refused a setting of the request (sheet/request.h)
};

/// Called after each line of a run with the pieces done and the pieces in
/// all; a false answer stops the run (SheetStop::kCancelled). The lines made
/// are the same with or without it.
using SheetProgress = std::function<bool(size_t done, size_t pieces)>;

/// The outcome of phase 1.
struct SheetLines {
  std::vector<SheetLine> lines;  ///< the lines made, in text order
  size_t pieces = 0;             ///< number of pieces of the text
  SheetStop stop = SheetStop::kNone;
  size_t stop_piece = 0;               ///< the piece at which the run stopped
  TextRect stop_measured{0, 0, 0, 0};  ///< that piece's measurement
  uint32_t stop_glyph = 0;             ///< the glyph that did not load (kBrokenFont)
  uint64_t stop_bytes = 0;             ///< what the Render would hold (the too-large stops)
  uint32_t max_width = 0;              ///< widest line image
  uint32_t sum_height = 0;             ///< summed line image heights
  uint64_t largest_line = 0;           ///< bytes of the largest line image
  uint64_t largest_glyph = 0;          ///< coverage bytes of the largest glyph drawn

  /// True when the run stopped; its line images are released already (the
  /// lines keep their metrics) and no sheet is to be made.
  bool stopped() const { return stop != SheetStop::kNone; }
};

/// Phase 1: the framed line images of `text` at `size` pixels, with opaque
/// white text and bold and italic as given. The renderer's size, colour and
/// style are set before every line. A line that cannot be measured, a line
/// image that cannot be allocated, or a sheet that would grow past 32-bit
/// byte counts stops the run at that line and releases every line image.
SheetLines make_sheet_lines(FontRenderer& font, const std::string& text, int size, bool bold,
                            bool italic, const SheetProgress& progress = nullptr);

/// Phase 2: a new sheet of max_width x sum_height in `background` with the
/// line images composited top to bottom from y = 0; releases the line images
/// (the metrics stay). Null when the run stopped, no line has an image, or
/// the sheet cannot be allocated.
RgbImagePtr compose_sheet(SheetLines& lines, uint32_t background);

/// Phase 1 without images: every non-empty line measured and sized, each
/// check of make_sheet_lines made against the budget for a sheet drawn one
/// line image at a time (no line image is held); the lines' images stay
/// null. `progress` is called after each line as in make_sheet_lines.
SheetLines measure_sheet_lines(FontRenderer& font, const std::string& text, int size, bool bold,
                               bool italic, const SheetProgress& progress = nullptr);

/// Draws the lines `lines` measured of `text` onto `target` top to bottom
/// from (x, y), each line image made, composited and released before the
/// next, with `progress` called after each. False, with the run stopped at
/// that line (kNoMemory or kCancelled), when an image cannot be made or
/// progress says stop; false too for a stopped run or a null target.
bool draw_sheet_lines(FontRenderer& font, const std::string& text, int size, bool bold, bool italic,
                      SheetLines* lines, RgbImage* target, int x, int y,
                      const SheetProgress& progress = nullptr);

/// The empty sheet of measured lines: max_width x sum_height in
/// `background`. Null when the run stopped, no line has a size, or the
/// sheet cannot be allocated.
RgbImagePtr new_sheet(const SheetLines& lines, uint32_t background);

/// The same sheet for callers without a viewer, made with the least memory:
/// measure_sheet_lines, new_sheet, then draw_sheet_lines, so the sheet and
/// one line image are the most held at once. `lines` (may be null)
/// receives the lines with their metrics and drawn boxes, their images
/// released, and the stop when the run stopped. Null when the run stopped,
/// no line has an image, or the sheet cannot be allocated.
RgbImagePtr make_sheet(FontRenderer& font, const std::string& text, int size, bool bold,
                       bool italic, uint32_t background, SheetLines* lines = nullptr);

/// Why a run stopped, in words that follow the line's name ("line 3 ...")
/// in a message to the user; empty when it did not stop.
std::string stop_reason(const SheetLines& lines, int size);

/// A new image of width x height in `background` with `parts` composited
/// top to bottom from y = 0, left-aligned at column `left` (null parts are
/// skipped); each
/// part is released as soon as it is drawn, and all of them whatever the
/// outcome. Opaque parts come out byte for byte. Null when the image cannot
/// be made (a zero side or a byte count past 32 bits); a failed allocation
/// throws std::bad_alloc.
RgbImagePtr stack_images(std::vector<RgbImagePtr> parts, uint32_t width, uint32_t height,
                         uint32_t background, uint32_t left = 0);
