// A whole render request, from the text and its settings to one picture.
// The window's Render and glyphwick-sheet both gather their inputs into a
// SheetRequest and hand it here; what comes back is a plan (the text split
// and converted once, every size measured and budgeted before any pixel is
// made) and a draw that fills one picture, with a report per line. Nothing
// else sets the renderer's size, styles or settings for a sheet.
//
//   SheetPlan plan = plan_sheet(font, request);    // measure, budget
//   if (plan.stopped()) ... plan.stop says why
//   RgbImagePtr picture = new_picture(plan, background);
//   draw_sheet(font, &plan, picture.get());        // draw, report
//
// A request with one size makes the plain sheet (sheet/sheet.h: framed line
// images stacked top to bottom). With several sizes it makes a waterfall:
// one such sheet per size, stacked in the order given, right of a gutter
// that names each size when `size_labels` is set. Lines are drawn straight
// onto the picture and released, so the picture and one line image are the
// most pixels a draw holds.
//
// Failures are values: a stop (the SheetStop of the line, or of the whole
// text) before any pixel is made, or a draw that returns false with the
// stop in the plan. Nothing throws but a failed allocation in the caller's
// own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/text_types.h"
#include "sheet/sheet.h"

class FontRenderer;

/// Everything that decides the pixels of one sheet.
struct SheetRequest {
  std::string text;           ///< UTF-8, cut into lines at '\n'
  std::vector<int> sizes;     ///< pixel sizes, one sheet each, in this order
  bool bold = false;          ///< synthetic bold
  bool italic = false;        ///< synthetic italic
  bool shaping = false;       ///< OpenType shaping (ShapeOptions below)
  ShapeOptions shape;         ///< taken when shaping is on
  std::string variations;     ///< "wght=700,wdth=80"; empty leaves the design as it is
  std::string instance;       ///< a named instance ("Bold"); empty leaves it as it is
  bool size_labels = false;   ///< write each size in a gutter left of its sheet
  bool want_glyphs = false;   ///< give each line's glyphs in its report
  RenderMode mode;            ///< hinting and anti-aliasing of the outlines
  /// Chosen colours, as colour words 0xRRGGBBAA. Either one lays the text
  /// over its background (InkBlend::kOver) instead of adding it; the
  /// background then fills the line images and the picture. Unset, the
  /// text is opaque white added onto the dark line images, as always.
  std::optional<uint32_t> foreground;
  std::optional<uint32_t> background;
};

/// How the request's lines are drawn (sheet/sheet.h).
SheetLook sheet_look(const SheetRequest& request);

/// The setting of a request the font refused (SheetStop::kBadSetting).
enum class SheetSetting {
  kNone,
  kInstance,    ///< no named instance of that name
  kVariations,  ///< malformed list, unknown axis or value out of range
  kShaping,     ///< a malformed feature list, an unknown script or language
};

/// What one line of the picture holds, in picture coordinates.
struct SheetLineReport {
  int size = 0;          ///< the pixel size of its sheet
  size_t piece = 0;      ///< index of the line among the text's pieces (0-based)
  TextRect measured{0, 0, 0, 0};
  bool rendered_ok = false;
  TextRect rendered{0, 0, 0, 0};
  uint32_t left = 0;     ///< column of the line image's left edge in the picture
  uint32_t top = 0;      ///< row of the line image's top in the picture
  uint32_t width = 0;    ///< line image size
  uint32_t height = 0;
  uint32_t missing = 0;  ///< characters the font has no glyph for
  std::vector<ShapedGlyph> glyphs;  ///< as the line is set (when want_glyphs)
};

/// The sheet of one size within the plan.
struct SheetBlock {
  int size = 0;
  uint32_t top = 0;  ///< its first row in the picture
  SheetLines lines;  ///< measured; their images are made only while drawing
};

/// The measured request: what the picture will be, or why there is none.
struct SheetPlan {
  SheetRequest request;               ///< the request's settings; its text is in `pieces`
  std::vector<std::string> pieces;    ///< the text's lines, split once
  std::vector<std::u16string> wide;   ///< each piece in UTF-16, converted once
  std::vector<SheetBlock> blocks;     ///< one per size, measured so far
  uint32_t gutter = 0;                ///< width of the size labels' gutter
  uint32_t width = 0;                 ///< the picture's size
  uint32_t height = 0;
  uint64_t peak_bytes = 0;            ///< what drawing it holds at its peak

  /// Why there is no picture. kNone with lines to draw; else the stop of the
  /// block that stopped (`stop_block` names it: its lines say which line
  /// and why), or of the whole request (`whole` set: the sizes together
  /// pass the budget, with `stop_bytes` what they would need).
  SheetStop stop = SheetStop::kNone;
  size_t stop_block = 0;
  bool whole = false;
  uint64_t stop_bytes = 0;
  /// The setting the font refused (stop kBadSetting, no block measured),
  /// with the renderer's words for it.
  SheetSetting refused = SheetSetting::kNone;
  std::string refused_why;
  /// Feature tags the font has no lookup for: asked for, changing nothing.
  std::vector<std::string> absent_features;

  /// Filled by draw_sheet: one report per drawn line, in picture order.
  std::vector<SheetLineReport> reports;

  bool stopped() const { return stop != SheetStop::kNone; }
  /// True when the text has no line to draw (empty, or only empty lines).
  bool empty() const { return !stopped() && (blocks.empty() || width == 0 || height == 0); }
  /// The lines of the block that stopped, or of the first block.
  const SheetLines* stopped_lines() const;
  /// Characters the font lacks, over every drawn line.
  uint32_t missing() const;
};

/// Applies the request's settings to the renderer and measures every size:
/// each line sized, each size stacked under the last, the whole held to the
/// memory budget of a Render. `progress` is called after each line of each
/// size, counting the lines of all sizes.
SheetPlan plan_sheet(FontRenderer& font, const SheetRequest& request,
                     const SheetProgress& progress = nullptr);

/// The empty picture of a plan that did not stop: width x height in the
/// request's background when it has one, else in `background`. Null when there is nothing to draw or no memory for it.
RgbImagePtr new_picture(const SheetPlan& plan, uint32_t background);

/// Draws every line of the plan onto `target` from its top-left (target at
/// least plan.width x plan.height), the size labels into the gutter, and
/// fills plan->reports. False, with plan->stop set (kNoMemory or
/// kCancelled) and stop_block naming the size, when a line image cannot be
/// made or progress says stop; false too for a stopped plan or no target.
bool draw_sheet(FontRenderer& font, SheetPlan* plan, RgbImage* target,
                const SheetProgress& progress = nullptr);

/// plan_sheet, new_picture and draw_sheet in a row; null with the plan's
/// stop set when any of them fails (kNoMemory when the picture cannot be
/// had), and null for a plan with nothing to draw.
RgbImagePtr make_picture(FontRenderer& font, SheetPlan* plan, const SheetRequest& request,
                         uint32_t background);
