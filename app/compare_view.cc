/*
 * Compares the loaded font's sheet with the same request drawn in another font, and serves the
 * pictures, text and pixel values of that comparison. update() must run first: it takes the loaded
 * sheet, draws the other one, diffs them and caches the results. picture(), summary() and
 * readout() then only read that cache, choosing by show_. When a comparison fails, the loaded
 * sheet stays and is shown alone.
 */
#include "app/compare_view.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <FL/Fl_Button.H>

#include "common/palette.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"

// Turns block-relative rows into sheet rows: a block at 100 holding a line at 20 with its baseline
// at 15 gives top 120 and baseline 135. marked_lines() indexes the result by report number, so the
// order here must match the plan's reports.
std::vector<ViewerLine> viewer_lines(const SheetPlan& plan) {
  std::vector<ViewerLine> out;
  for (const SheetBlock& block : plan.blocks) {
    for (const SheetLine& l : block.lines.lines) {
      const int64_t top = int64_t{block.top} + l.top;
      // Pieces count from 0 and the readout's lines from 1; the number is capped before the cast
      // so that it fits an int.
      out.push_back(ViewerLine{static_cast<int>(std::min<size_t>(l.piece + 1, INT_MAX)),
                               top, l.height,
                               static_cast<int32_t>(l.origin_x + int64_t{plan.gutter}),
                               top + l.origin_y, top + l.baseline_y});
    }
  }
  return out;
}

namespace {

// Null means either no source or no memory. The viewer owns what it is given, so a copy lets the
// cached picture survive for the next flip.
RgbImagePtr copy_of(const RgbImage* image) {
  if (image == nullptr) return nullptr;
  try {
    RgbImagePtr copy(rgbimg_create(static_cast<unsigned>(image->w()),
                                   static_cast<unsigned>(image->h()),
                                   static_cast<unsigned>(image->d()), 0));
    if (copy) {
      std::memcpy(copy->pixels(), image->pixels(),
                  static_cast<size_t>(image->w()) * image->h() * image->d());
    }
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

uint64_t bytes_of(const RgbImage* image) {
  return image ? uint64_t(image->w()) * uint64_t(image->h()) * uint64_t(image->d()) : 0;
}

// The marked lines' rows for the readout: each line where its band lies,
// with the text origin and baseline of A's line (or B's, for a line only B
// drew).
std::vector<ViewerLine> marked_lines(const SheetDiff& diff, const std::vector<ViewerLine>& a_lines,
                                     const std::vector<ViewerLine>& b_lines) {
  std::vector<ViewerLine> out;
  for (const LineChange& l : diff.lines) {
    const std::vector<ViewerLine>& from = l.in_a ? a_lines : b_lines;
    const size_t k = l.in_a ? l.report_a : l.report_b;
    // A line without a matching entry is left out of the readout.
    if (k >= from.size()) continue;
    ViewerLine v = from[k];
    // Origin and baseline move with the top: a line at 40 with its baseline at 55, marked at band
    // 100, shifts by 60 and gets baseline 115.
    const int64_t shift = int64_t{l.band_top} - v.top;
    v.top += shift;
    v.origin_y += shift;
    v.baseline_y += shift;
    v.height = l.height;
    out.push_back(v);
  }
  return out;
}

// Reads the pixel at an offset within a line, packed with red in the highest byte. An absent line,
// or a point outside the line or the picture, reads as background, so a line that one font lacks
// still yields a value.
uint32_t pixel_at(const RgbImage* image, const SheetLineReport* r, int64_t dx, int64_t dy,
                  uint32_t background) {
  if (!image || !r || dx < 0 || dy < 0 || dx >= r->width || dy >= r->height) return background;
  const int64_t x = r->left + dx, y = r->top + dy;
  if (x >= image->w() || y >= image->h() || image->d() != 4) return background;
  const unsigned char* p = image->pixels() + (static_cast<size_t>(y) * image->w() + x) * 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::string rgba(uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X", c >> 24, (c >> 16) & 0xFF,
                (c >> 8) & 0xFF, c & 0xFF);
  return buf;
}

}  // namespace

// The pointer is borrowed: a later load in FontSession can free that renderer, so it must be
// replaced before the next update(). With another font still active the cached pictures stay until
// then.
void CompareView::set_previous_build(FontRenderer* previous) {
  previous_ = previous;
  if (!active()) {
    clear();
    show_ = Show::kSheet;
  }
}

void CompareView::set_second_font(std::unique_ptr<FontRenderer> font, const std::string& name) {
  second_ = std::move(font);
  second_name_ = name;
  if (!active()) {
    clear();
    show_ = Show::kSheet;
  }
}

// show_ is left alone, so the chosen view outlasts a new Render.
void CompareView::clear() {
  a_.reset();
  b_.reset();
  marks_.reset();
  both_.reset();
  reports_a_.clear();
  lines_a_.clear();
  plan_b_ = SheetPlan();
  diff_ = SheetDiff();
}

bool CompareView::update(const SheetRequest& request, RgbImagePtr sheet, const SheetPlan& plan,
                         uint32_t background, const std::string& a_name, std::string* why) {
  clear();
  background_ = background;
  a_ = std::move(sheet);
  reports_a_ = plan.reports;
  lines_a_ = viewer_lines(plan);
  FontRenderer* b = other();
  // With nothing to compare, the loaded sheet alone counts as success.
  if (!b || !a_) return true;
  try {
    plan_b_ = plan_sheet(*b, request);
    if (plan_b_.stopped()) {
      *why = plan_b_.stop == SheetStop::kBadSetting
                 ? "the other font refuses a setting: " + plan_b_.refused_why
                 : "the other font cannot draw the text";
      plan_b_ = SheetPlan();
      return false;
    }
    // Both sheets, the marks and (with a second font) the stacked picture,
    // and a copy of one of them on show, within the budget of a Render.
    const uint64_t b_bytes = uint64_t{plan_b_.width} * plan_b_.height * 4;
    // Checked before B's sheet is allocated. Two 1000 x 500 RGBA sheets take 2,000,000 bytes each,
    // so they count as 16,000,000 plus the plan's peak.
    const uint64_t need = bytes_of(a_.get()) * 4 + b_bytes * 4 + plan_b_.peak_bytes;
    if (need > kRenderBudgetBytes) {
      *why = "the comparison would pass the memory budget of a Render";
      plan_b_ = SheetPlan();
      return false;
    }
    // An empty plan leaves b_ null, yet the diff below still runs with B's reports.
    if (!plan_b_.empty()) {
      b_ = new_picture(plan_b_, background);
      if (!b_ || !draw_sheet(*b, &plan_b_, b_.get())) {
        *why = "not enough memory for the other font's sheet";
        b_.reset();
        plan_b_ = SheetPlan();
        return false;
      }
    }
    const DrawnSheet da{a_.get(), &reports_a_}, db{b_.get(), &plan_b_.reports};
    // A new build is compared against the one before it (added ink is
    // what the new build has), a second font against the loaded one.
    old_first_ = !second_;
    // The first argument becomes the diff's A. For a previous build that is the other font, which
    // is why loaded_in() and its siblings swap sides by old_first_.
    diff_ = old_first_ ? diff_sheets(db, da, background) : diff_sheets(da, db, background);
    if (second_) {
      CompareRequest names;
      names.sheet = request;
      names.a_name = a_name;
      names.b_name = second_name_;
      both_ = comparison_picture(da, db, &diff_, names, background);
    }
    marks_ = old_first_ ? marked_sheet(db, da, &diff_, background)
                        : marked_sheet(da, db, &diff_, background);
  } catch (const std::bad_alloc&) {
    *why = "not enough memory for the comparison";
    // marks_ is assigned last and so is still null here; dropping b_ is enough to make picture()
    // show the loaded sheet alone.
    b_.reset();
    plan_b_ = SheetPlan();
    diff_ = SheetDiff();
    return false;
  }
  return true;
}

// A view whose picture is missing falls back to the loaded sheet and its lines.
RgbImagePtr CompareView::picture(std::vector<ViewerLine>* lines) const {
  lines->clear();
  if (!b_ && !marks_) {
    *lines = lines_a_;
    return copy_of(a_.get());
  }
  switch (show_) {
    case Show::kChanges:
      if (marks_) {
        *lines = old_first_ ? marked_lines(diff_, viewer_lines(plan_b_), lines_a_)
                            : marked_lines(diff_, lines_a_, viewer_lines(plan_b_));
        return copy_of(marks_.get());
      }
      break;
    case Show::kOther:
      if (b_) {
        *lines = viewer_lines(plan_b_);
        return copy_of(b_.get());
      }
      break;
    case Show::kSheet:
      // The line list stays empty here.
      if (both_) return copy_of(both_.get());  // its lines are not the text's
      break;
  }
  *lines = lines_a_;
  return copy_of(a_.get());
}

std::string CompareView::summary() const {
  if (!active() || !a_) return "";
  const std::string whose = second_ ? "against " + second_name_ : "since the previous build";
  std::string text = change_summary(diff_) + " " + whose;
  // Equal counts say nothing about a difference and are left out. The loaded font comes first: 2
  // and 5 means that it lacks 2.
  if (diff_.missing_a() != diff_.missing_b() && second_) {
    text += "; characters missing: " + std::to_string(diff_.missing_a()) + " and " +
            std::to_string(diff_.missing_b());
  }
  switch (show_) {
    case Show::kChanges:
      text += "\nChanges: sky blue added ink, orange removed ink";
      break;
    case Show::kOther:
      text += second_ ? "\nshowing " + second_name_ : "\nshowing the previous build";
      break;
    case Show::kSheet:
      break;
  }
  return text;
}

// Finds the line under the point, then reads both sheets at the same offset inside that line. In
// the Changes view, y 112 in a band at 100 is offset 12, which reads row 52 of a line at 40 and
// row 56 of its partner at 44.
bool CompareView::pixel_pair(int64_t x, int64_t y, uint32_t* a, uint32_t* b) const {
  const SheetLineReport *ra = nullptr, *rb = nullptr;
  int64_t dx = 0, dy = 0;
  const auto find = [&](const std::vector<SheetLineReport>& reports) -> const SheetLineReport* {
    for (const SheetLineReport& r : reports) {
      if (y >= r.top && y < int64_t{r.top} + r.height) return &r;
    }
    return nullptr;
  };
  const LineChange* line = nullptr;
  switch (show_) {
    case Show::kChanges:
      for (const LineChange& l : diff_.lines) {
        if (y >= l.band_top && y < int64_t{l.band_top} + l.height) line = &l;
      }
      if (!line) return false;
      // Marked lines are measured from the picture's left edge, whereas the sheets' lines start at
      // their report's left.
      dx = x;
      dy = y - line->band_top;
      break;
    case Show::kSheet:
    case Show::kOther: {
      // The stacked picture's rows match neither sheet's reports.
      if (show_ == Show::kSheet && both_) return false;
      const bool on_a = show_ == Show::kSheet;
      const SheetLineReport* r = find(on_a ? reports_a_ : plan_b_.reports);
      if (!r) return false;
      // The index comes from pointer distance, so r must point into this very vector; both
      // branches are lvalues of one type, and nothing is copied.
      const size_t k = static_cast<size_t>(r - (on_a ? reports_a_ : plan_b_.reports).data());
      for (const LineChange& l : diff_.lines) {
        if ((on_a && loaded_in(l) && loaded_report(l) == k) ||
            (!on_a && other_in(l) && other_report(l) == k)) {
          line = &l;
        }
      }
      if (!line) return false;
      dx = x - r->left;
      dy = y - r->top;
      break;
    }
  }
  // A side without this line keeps its null report and reads as background.
  if (loaded_in(*line) && loaded_report(*line) < reports_a_.size())
    ra = &reports_a_[loaded_report(*line)];
  if (other_in(*line) && other_report(*line) < plan_b_.reports.size())
    rb = &plan_b_.reports[other_report(*line)];
  *a = pixel_at(a_.get(), ra, dx, dy, background_);
  *b = pixel_at(b_.get(), rb, dx, dy, background_);
  return true;
}

std::string CompareView::readout(int64_t x, int64_t y) const {
  // Without the other font's sheet there is no pair to show, even if a diff exists.
  if (!active() || !b_) return "";
  uint32_t a = 0, b = 0;
  if (!pixel_pair(x, y, &a, &b)) return "";
  const char* a_word = second_ ? "A" : "new";
  const char* b_word = second_ ? "B" : "previous";
  return std::string("   ") + a_word + " " + rgba(a) + "  " + b_word + " " + rgba(b);
}

// FLTK keeps the label and tooltip pointers without copying, so both must outlive the button, as
// literals do.
Fl_Button* build_changes_button(int x, int y, int w, int h, void (*cb)(Fl_Widget*, void*),
                                void* data) {
  Fl_Button* b = new Fl_Button(x, y, w, h, "Changes");
  b->type(FL_TOGGLE_BUTTON);
  b->tooltip("Mark what differs from the previous build or the compared font (Ctrl+D);\n"
             "Ctrl+B flips between them in place");
  b->callback(cb, data);
  return b;
}
