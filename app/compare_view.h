// The window's comparison of the sheet on show with another font: the
// previous build of the watched font (kept when the file changes on disk)
// or a second font the user chose ("Compare with..."). Each Render draws
// the same request with the other font too, and the two sheets are compared
// line by line as glyphwick-sheet --compare does (sheet/compare.h).
//
// What the viewer shows is one of three pictures, each handed to it as its
// own copy:
//   - the new sheet (font A, as without a comparison); with a second font,
//     each line of A with B's under it and the marked line under both;
//   - the Changes view: the marked lines, each differing pixel in the
//     colour of its kind (added ink sky blue, removed ink orange);
//   - the other font's sheet in place of A's (the flip between builds).
// The readout then gives both fonts' RGBA under the pointer.
//
// Display-free but for the toolkit's button it builds, so that its rules
// are tested with a real window and real renderers alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "sheet/compare.h"
#include "sheet/request.h"
#include "viewer/view.h"

class FontRenderer;
class Fl_Button;
class Fl_Widget;

/// The viewer's lines of a drawn plan: the readout's line numbers, origins
/// and baselines, in sheet rows.
std::vector<ViewerLine> viewer_lines(const SheetPlan& plan);

class CompareView {
 public:
  /// Which picture the viewer shows.
  enum class Show { kSheet, kChanges, kOther };

  /// The previous build, lent by the font session (null: none); a second
  /// font, when there is one, stays the other font.
  void set_previous_build(FontRenderer* previous);
  /// A second font to compare with, owned from now on, named `name`; null
  /// ends the comparison with a second font.
  void set_second_font(std::unique_ptr<FontRenderer> font, const std::string& name);
  /// True when there is another font to compare with.
  bool active() const { return other() != nullptr; }
  /// True when the other font is a second font rather than a build.
  bool second_font() const { return second_ != nullptr; }

  /// After a Render drew `sheet` (font A's sheet of `request`, with its
  /// plan): draws the request with the other font and compares. False, with
  /// `why` set, when the other font cannot draw it or there is no memory;
  /// the comparison then shows A's sheet alone.
  bool update(const SheetRequest& request, RgbImagePtr sheet, const SheetPlan& plan,
              uint32_t background, const std::string& a_name, std::string* why);
  /// Forgets the sheets (the other font stays).
  void clear();

  /// The picture to show now, a copy the viewer may own, with its lines;
  /// null when there is none.
  RgbImagePtr picture(std::vector<ViewerLine>* lines) const;

  Show show() const { return show_; }
  /// The Changes view on or off (off shows the sheet).
  void set_changes(bool on) { show_ = on ? Show::kChanges : Show::kSheet; }
  /// Flips between the new sheet and the other font's in place.
  void flip() { show_ = show_ == Show::kOther ? Show::kSheet : Show::kOther; }

  /// "previous build: 3 of 12 lines changed, 1,204 pixels" or "... no
  /// visible change", and in the Changes view the legend of the marks; ""
  /// without a comparison.
  std::string summary() const;
  /// What the readout adds for sheet pixel (x, y) of the picture on show:
  /// both fonts' RGBA there; "" off the lines.
  std::string readout(int64_t x, int64_t y) const;

  const SheetDiff& diff() const { return diff_; }

 private:
  FontRenderer* other() const { return second_ ? second_.get() : previous_; }
  /// The pixels of both fonts at sheet pixel (x, y) of the picture on show.
  bool pixel_pair(int64_t x, int64_t y, uint32_t* a, uint32_t* b) const;

  // A line's side of the loaded font and of the other one, whichever of
  // the diff's A and B each is.
  bool loaded_in(const LineChange& l) const { return old_first_ ? l.in_b : l.in_a; }
  bool other_in(const LineChange& l) const { return old_first_ ? l.in_a : l.in_b; }
  size_t loaded_report(const LineChange& l) const { return old_first_ ? l.report_b : l.report_a; }
  size_t other_report(const LineChange& l) const { return old_first_ ? l.report_a : l.report_b; }

  bool old_first_ = true;  ///< the diff runs from the other font's sheet to the loaded one's
  FontRenderer* previous_ = nullptr;
  std::unique_ptr<FontRenderer> second_;
  std::string second_name_;
  Show show_ = Show::kSheet;
  uint32_t background_ = 0;
  RgbImagePtr a_, b_;           ///< each font's sheet
  std::vector<SheetLineReport> reports_a_;  ///< A's lines as drawn
  std::vector<ViewerLine> lines_a_;         ///< and for the readout
  SheetPlan plan_b_;                        ///< B's, with its line reports
  SheetDiff diff_;
  RgbImagePtr marks_;           ///< the marked lines
  RgbImagePtr both_;            ///< with a second font: A's, B's and the marked lines
};

/// The "Changes" toggle of the top bar, at (x, y), w x h, calling `cb`.
Fl_Button* build_changes_button(int x, int y, int w, int h, void (*cb)(Fl_Widget*, void*),
                                void* data);
