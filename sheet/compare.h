// Two sheets of one text compared: two builds of a font, or two fonts.
//
// The same request is planned and drawn once with each renderer (A and B),
// each into its own picture exactly as a plain sheet is drawn, and the two
// pictures are compared line by line: line k of A's sheet against line k of
// B's, both aligned at their line image's top-left corner, a pixel outside
// one line image standing for the sheet background there. A pixel differs
// when its RGBA differs; it is added ink when B's pixel is brighter than
// A's (the text is light on dark), else removed ink.
//
//   Comparison c = compare_fonts(a, b, request, kSheetBackgroundColor);
//   if (c.stop != CompareStop::kNone) ... c.a or c.b says why
//   c.diff.lines[i].changed(), c.picture
//
// The comparison picture stacks, for each line, A's line image, B's under
// it and the marked line under both (B's pixels faded three quarters of
// the way to the background, each differing pixel in the colour of its kind), with the
// labels in a gutter at the left and the fonts' names and the legend above.
// With diff_only it holds the marked lines alone, one under the other, so
// that when no line changes height it has the geometry of B's sheet.
//
// The diff of two sheets already drawn (diff_sheets, marked_sheet) serves
// the window, which keeps the previous build's sheet when the font file
// changes and compares the new one against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/text_types.h"
#include "sheet/request.h"

class FontRenderer;

/// The marks' colours (0xRRGGBBAA): ink that B has and A has not, and ink
/// that A has and B has not. Neither is a guide's colour.
constexpr uint32_t kAddedInkColor = 0x33CCFFFF;    ///< sky blue
constexpr uint32_t kRemovedInkColor = 0xFF9900FF;  ///< orange

/// One request drawn with two renderers.
struct CompareRequest {
  SheetRequest sheet;        ///< the text and every setting; A's variations and instance
  std::string b_variations;  ///< B's design, as SheetRequest::variations
  std::string b_instance;    ///< B's named instance
  std::string a_name;        ///< written beside A's lines and above them
  std::string b_name;
  bool diff_only = false;    ///< the picture holds the marked lines alone
  bool want_glyphs = false;  ///< sum advances, and name the glyphs that differ
};

/// A run of characters that one or more glyphs of a line stand for, whose
/// glyphs differ between the fonts.
struct GlyphChange {
  uint32_t cluster = 0;     ///< index of its first character in the line
  char32_t code_point = 0;  ///< its first character
  std::string text;         ///< its characters, UTF-8
  std::vector<uint32_t> glyphs_a, glyphs_b;  ///< glyph ids, in visual order
  int32_t advance_a = 0, advance_b = 0;      ///< summed x advances, 1/64 px
  bool outline = false;     ///< drawn alone, its pixels differ
  bool advance = false;     ///< its advances differ
};

/// One line of the text at one size, in both sheets.
struct LineChange {
  int size = 0;
  size_t piece = 0;            ///< index of the line among the text's pieces
  bool in_a = false, in_b = false;  ///< each sheet drew it
  size_t report_a = 0, report_b = 0;  ///< its report in each plan (when drawn)
  uint32_t width = 0, height = 0;     ///< the compared area: both line images' extents
  uint64_t added = 0, removed = 0;    ///< differing pixels of each kind
  TextRect box{0, 0, 0, 0};    ///< the differing pixels' box, from the line image's top-left
  uint32_t missing_a = 0, missing_b = 0;  ///< characters each font lacks
  int32_t advance_a = 0, advance_b = 0;   ///< the line's summed x advances, 1/64 px (with glyphs)
  std::vector<GlyphChange> glyphs;        ///< when asked for, and pixels or advances differ
  uint32_t band_top = 0;       ///< row of its marked line in the comparison picture

  uint64_t changed() const { return added + removed; }
};

/// What differs between two sheets of one text.
struct SheetDiff {
  std::vector<LineChange> lines;
  uint32_t width = 0;   ///< the marked lines stacked: widest compared area
  uint32_t height = 0;  ///< and their summed heights

  uint64_t pixels() const;
  /// Lines with more than `tolerance` differing pixels.
  size_t changed_lines(uint64_t tolerance = 0) const;
  uint32_t missing_a() const;
  uint32_t missing_b() const;
};

/// "3 of 12 lines changed, 1,204 pixels", or "no visible change".
std::string change_summary(const SheetDiff& diff);

/// A sheet as drawn: its picture and the report of each line on it.
struct DrawnSheet {
  const RgbImage* picture = nullptr;
  const std::vector<SheetLineReport>* reports = nullptr;
};

/// Pairs the lines of two sheets of one text (by size and piece) and counts
/// their differing pixels, with `background` for a pixel outside a line
/// image. Lines keep A's order, a line only B drew after those before it.
SheetDiff diff_sheets(const DrawnSheet& a, const DrawnSheet& b, uint32_t background);

/// Draws the marked line of `line` onto `target` with its top-left at
/// (x, y), clipped to the target.
void draw_line_marks(const DrawnSheet& a, const DrawnSheet& b, const LineChange& line,
                     uint32_t background, RgbImage* target, int x, int y);

/// Every marked line of the diff, stacked top to bottom from the top-left
/// (each at its band_top, which this sets). Null when there is no line or
/// no memory for the picture.
RgbImagePtr marked_sheet(const DrawnSheet& a, const DrawnSheet& b, SheetDiff* diff,
                         uint32_t background);

/// The comparison picture of two drawn sheets: under a header naming the
/// fonts and the marks, A's line, B's under it and the marked line under
/// both, for every line, labelled in a gutter (each line's band_top is set
/// to its marked line's row). Null when there is no memory for it.
RgbImagePtr comparison_picture(const DrawnSheet& a, const DrawnSheet& b, SheetDiff* diff,
                               const CompareRequest& request, uint32_t background);

/// Why a comparison made no picture.
enum class CompareStop {
  kNone,
  kFontA,     ///< A's plan or draw stopped: `a` says why
  kFontB,     ///< B's plan or draw stopped: `b` says why
  kEmpty,     ///< neither font has a line to draw
  kTooLarge,  ///< both sheets and the picture together pass the budget
  kNoMemory,  ///< a picture could not be allocated
};

/// A comparison done.
struct Comparison {
  SheetPlan a, b;  ///< each font's plan, with its line reports once drawn
  SheetDiff diff;
  RgbImagePtr picture;  ///< the comparison picture (or the marked lines alone)
  CompareStop stop = CompareStop::kNone;
  uint64_t stop_bytes = 0;  ///< what it would hold (kTooLarge)
};

/// Plans and draws the request with `a` and with `b`, compares the two
/// sheets and makes the picture. The renderers may be two builds of one
/// file or two fonts of different units per em; each keeps the settings
/// the request gave it.
Comparison compare_fonts(FontRenderer& a, FontRenderer& b, const CompareRequest& request,
                         uint32_t background);
