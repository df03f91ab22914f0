#include "sheet/compare.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "render/FontRenderer.h"
#include "sheet/caption_text.h"
#include "sheet/sheet.h"
#include "textutil/text.h"

namespace {

// A line image's place in its picture, clipped to the picture, so that a
// report that does not fit it reads nothing outside.
struct Extent {
  const unsigned char* first = nullptr;  // its top-left pixel
  size_t stride = 0;                     // bytes from one row to the next
  uint32_t width = 0, height = 0;

  const unsigned char* row(uint32_t y) const {
    return y < height ? first + static_cast<size_t>(y) * stride : nullptr;
  }
};

Extent extent_of(const DrawnSheet& sheet, const SheetLineReport* r) {
  Extent e;
  if (r == nullptr || sheet.picture == nullptr || sheet.picture->d() != 4) return e;
  const uint32_t w = static_cast<uint32_t>(sheet.picture->w());
  const uint32_t h = static_cast<uint32_t>(sheet.picture->h());
  if (r->left >= w || r->top >= h) return e;
  e.stride = static_cast<size_t>(w) * 4;
  e.first = sheet.picture->pixels() + r->top * e.stride + static_cast<size_t>(r->left) * 4;
  e.width = std::min(r->width, w - r->left);
  e.height = std::min(r->height, h - r->top);
  return e;
}

void color_bytes(uint32_t color, unsigned char out[4]) {
  out[0] = static_cast<unsigned char>(color >> 24);
  out[1] = static_cast<unsigned char>(color >> 16);
  out[2] = static_cast<unsigned char>(color >> 8);
  out[3] = static_cast<unsigned char>(color);
}

// Brightness, enough to tell which of two pixels is lighter.
uint32_t luminance(const unsigned char* p) { return p[0] * 299u + p[1] * 587u + p[2] * 114u; }

// B's pixel lies further from the background's brightness than A's: more
// ink, whether the text is light on dark or dark on light.
bool added_ink(const unsigned char* a, const unsigned char* b, const unsigned char* background) {
  const int32_t bg = static_cast<int32_t>(luminance(background));
  const int32_t da = static_cast<int32_t>(luminance(a)) - bg;
  const int32_t db = static_cast<int32_t>(luminance(b)) - bg;
  return (db < 0 ? -db : db) > (da < 0 ? -da : da);
}

inline uint32_t load(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The differing pixels of one row of a line: columns [0, width) of A's row
// (valid up to wa, the background beyond, or none at all when null) and
// B's. Calls `differ(x, a, b)` for each column whose pixels differ, with
// both pixels as bytes.
template <typename Differ>
void row_differences(const unsigned char* ra, uint32_t wa, const unsigned char* rb, uint32_t wb,
                     uint32_t width, const unsigned char* background, Differ differ) {
  if (!ra) wa = 0;
  if (!rb) wb = 0;
  const uint32_t both = std::min(wa, wb);
  // Where both lines have pixels, most are the same: a plain word compare
  // skips them without a branch per byte.
  for (uint32_t x = 0; x < both; ++x) {
    if (load(ra + size_t{x} * 4) != load(rb + size_t{x} * 4))
      differ(x, ra + size_t{x} * 4, rb + size_t{x} * 4);
  }
  const uint32_t bg = load(background);
  for (uint32_t x = both; x < width; ++x) {
    const unsigned char* pa = x < wa ? ra + size_t{x} * 4 : background;
    const unsigned char* pb = x < wb ? rb + size_t{x} * 4 : background;
    if ((x < wa ? load(pa) : bg) != (x < wb ? load(pb) : bg)) differ(x, pa, pb);
  }
}

// The average of two pixels, each of their four bytes rounded down.
inline uint32_t fade_word(uint32_t a, uint32_t b) {
  return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

// `n` pixels of `src` faded three quarters of the way to `bg` into `dst`;
// the two rows do not overlap, so the loop runs a vector at a time.
void fade_row(const unsigned char* __restrict src, unsigned char* __restrict dst, long n,
              uint32_t bg) {
  // Pixel rows start at the image's 4-byte aligned buffer, 4 bytes a pixel.
  const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(src);
  uint32_t* __restrict out = reinterpret_cast<uint32_t*>(dst);
  for (long i = 0; i < n; ++i) out[i] = fade_word(fade_word(in[i], bg), bg);
}

// Counts the differing pixels of one line, with their box.
void count_line(const Extent& a, const Extent& b, const unsigned char* background,
                LineChange* line) {
  const uint32_t w = line->width, h = line->height;
  uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const unsigned char* ra = a.row(y);
    const unsigned char* rb = b.row(y);
    // Most rows of two builds are the same: one comparison settles them.
    if (ra && rb && a.width == w && b.width == w && std::memcmp(ra, rb, size_t{w} * 4) == 0) {
      continue;
    }
    uint64_t added = 0, removed = 0;
    uint32_t first = w, last = 0;
    row_differences(ra, a.width, rb, b.width, w, background,
                    [&](uint32_t x, const unsigned char* pa, const unsigned char* pb) {
                      if (added_ink(pa, pb, background)) {
                        ++added;
                      } else {
                        ++removed;
                      }
                      first = std::min(first, x);
                      last = x;
                    });
    if (added + removed == 0) continue;
    line->added += added;
    line->removed += removed;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (line->changed() != 0) {
    line->box = TextRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                         static_cast<int32_t>(x1 - x0 + 1), static_cast<int32_t>(y1 - y0 + 1)};
  }
}

// Each report's sheet within the plan: the blocks follow each other in the
// reports, a block's pieces rising, so a new size or a piece that does not
// rise starts the next.
std::vector<size_t> block_numbers(const std::vector<SheetLineReport>& reports) {
  std::vector<size_t> blocks(reports.size(), 0);
  for (size_t i = 1; i < reports.size(); ++i) {
    const bool next = reports[i].size != reports[i - 1].size ||
                      reports[i].piece <= reports[i - 1].piece;
    blocks[i] = blocks[i - 1] + (next ? 1 : 0);
  }
  return blocks;
}

std::string thousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

uint64_t SheetDiff::pixels() const {
  uint64_t sum = 0;
  for (const LineChange& l : lines) sum += l.changed();
  return sum;
}

size_t SheetDiff::changed_lines(uint64_t tolerance) const {
  size_t n = 0;
  for (const LineChange& l : lines) n += l.changed() > tolerance ? 1 : 0;
  return n;
}

uint32_t SheetDiff::missing_a() const {
  uint32_t sum = 0;
  for (const LineChange& l : lines) sum += l.missing_a;
  return sum;
}

uint32_t SheetDiff::missing_b() const {
  uint32_t sum = 0;
  for (const LineChange& l : lines) sum += l.missing_b;
  return sum;
}

std::string change_summary(const SheetDiff& diff) {
  const size_t changed = diff.changed_lines();
  if (changed == 0) return "no visible change";
  const uint64_t pixels = diff.pixels();
  return std::to_string(changed) + " of " + std::to_string(diff.lines.size()) +
         (diff.lines.size() == 1 ? " line" : " lines") + " changed, " + thousands(pixels) +
         (pixels == 1 ? " pixel" : " pixels");
}

SheetDiff diff_sheets(const DrawnSheet& a, const DrawnSheet& b, uint32_t background) {
  static const std::vector<SheetLineReport> none;
  const std::vector<SheetLineReport>& ra = a.reports ? *a.reports : none;
  const std::vector<SheetLineReport>& rb = b.reports ? *b.reports : none;
  const std::vector<size_t> ka = block_numbers(ra), kb = block_numbers(rb);
  unsigned char bg[4];
  color_bytes(background, bg);
  SheetDiff diff;
  size_t i = 0, j = 0;
  while (i < ra.size() || j < rb.size()) {
    LineChange line;
    const bool take_a =
        i < ra.size() && (j >= rb.size() || std::make_pair(ka[i], ra[i].piece) <=
                                                std::make_pair(kb[j], rb[j].piece));
    const bool take_b =
        j < rb.size() && (i >= ra.size() || std::make_pair(kb[j], rb[j].piece) <=
                                                std::make_pair(ka[i], ra[i].piece));
    const SheetLineReport* la = take_a ? &ra[i] : nullptr;
    const SheetLineReport* lb = take_b ? &rb[j] : nullptr;
    line.in_a = la != nullptr;
    line.in_b = lb != nullptr;
    line.report_a = i;
    line.report_b = j;
    line.size = la ? la->size : lb->size;
    line.piece = la ? la->piece : lb->piece;
    line.missing_a = la ? la->missing : 0;
    line.missing_b = lb ? lb->missing : 0;
    const Extent ea = extent_of(a, la), eb = extent_of(b, lb);
    line.width = std::max(ea.width, eb.width);
    line.height = std::max(ea.height, eb.height);
    count_line(ea, eb, bg, &line);
    line.band_top = diff.height;
    diff.width = std::max(diff.width, line.width);
    diff.height += line.height;
    diff.lines.push_back(std::move(line));
    i += take_a ? 1 : 0;
    j += take_b ? 1 : 0;
  }
  return diff;
}

void draw_line_marks(const DrawnSheet& a, const DrawnSheet& b, const LineChange& line,
                     uint32_t background, RgbImage* target, int x, int y) {
  if (target == nullptr || target->d() != 4) return;
  static const std::vector<SheetLineReport> none;
  const std::vector<SheetLineReport>& ra = a.reports ? *a.reports : none;
  const std::vector<SheetLineReport>& rb = b.reports ? *b.reports : none;
  const Extent ea = extent_of(a, line.in_a && line.report_a < ra.size() ? &ra[line.report_a]
                                                                       : nullptr);
  const Extent eb = extent_of(b, line.in_b && line.report_b < rb.size() ? &rb[line.report_b]
                                                                       : nullptr);
  unsigned char bg[4], plus[4], minus[4];
  color_bytes(background, bg);
  color_bytes(kAddedInkColor, plus);
  color_bytes(kRemovedInkColor, minus);
  // The unchanged pixels faded three quarters of the way to the
  // background, so that the marks stand out and the text still reads: the
  // average with the background, twice, each byte rounded down.
  const uint32_t bg_word = load(bg);
  const long tw = target->w(), th = target->h();
  // The columns of the line that land on the target.
  const long from = std::max(0L, -static_cast<long>(x));
  const long to = std::min(static_cast<long>(line.width), tw - x);
  if (from >= to) return;
  for (uint32_t row = 0; row < line.height; ++row) {
    const long ty = static_cast<long>(y) + row;
    if (ty < 0 || ty >= th) continue;
    const unsigned char* ra_row = ea.row(row);
    const unsigned char* rb_row = eb.row(row);
    unsigned char* out = target->pixels() + (static_cast<size_t>(ty) * tw + x) * 4;
    const long b_end = std::min(to, static_cast<long>(rb_row ? eb.width : 0));
    if (from < b_end) fade_row(rb_row + from * 4, out + from * 4, b_end - from, bg_word);
    const uint32_t faded_bg = fade_word(fade_word(bg_word, bg_word), bg_word);
    for (long col = std::max(from, b_end); col < to; ++col) std::memcpy(out + col * 4, &faded_bg, 4);
    if (ra_row && rb_row && ea.width == line.width && eb.width == line.width &&
        std::memcmp(ra_row, rb_row, size_t{line.width} * 4) == 0) {
      continue;  // a row the same in both has no mark
    }
    row_differences(ra_row, ea.width, rb_row, eb.width, line.width, bg,
                    [&](uint32_t col, const unsigned char* pa, const unsigned char* pb) {
                      if (static_cast<long>(col) < from || static_cast<long>(col) >= to) return;
                      std::memcpy(out + size_t{col} * 4, added_ink(pa, pb, bg) ? plus : minus, 4);
                    });
  }
}

RgbImagePtr marked_sheet(const DrawnSheet& a, const DrawnSheet& b, SheetDiff* diff,
                         uint32_t background) {
  if (diff->width == 0 || diff->height == 0) return nullptr;
  RgbImagePtr picture;
  try {
    picture.reset(rgbimg_create(diff->width, diff->height, 4, background));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!picture) return nullptr;
  uint32_t top = 0;
  for (LineChange& line : diff->lines) {
    line.band_top = top;
    draw_line_marks(a, b, line, background, picture.get(), 0, static_cast<int>(top));
    top += line.height;
  }
  return picture;
}

namespace {

// Text and settings of the glyph comparison of one request.
class GlyphComparer {
 public:
  GlyphComparer(FontRenderer& a, FontRenderer& b, const SheetRequest& ra,
                const SheetRequest& rb, uint32_t background)
      : a_(a), b_(b), ra_(ra), rb_(rb), background_(background) {
    ra_.want_glyphs = rb_.want_glyphs = false;
  }

  // The line's advances, and its glyph changes when its pixels changed.
  void compare(const SheetPlan& pa, const SheetPlan& pb, LineChange* line) {
    const std::vector<ShapedGlyph>& ga = pa.reports[line->report_a].glyphs;
    const std::vector<ShapedGlyph>& gb = pb.reports[line->report_b].glyphs;
    for (const ShapedGlyph& g : ga) line->advance_a += g.xAdvance;
    for (const ShapedGlyph& g : gb) line->advance_b += g.xAdvance;
    // A line whose pixels and advances agree has no glyph to name; one
    // whose last glyph only grew wider shows nothing, but says so.
    if ((line->changed() == 0 && line->advance_a == line->advance_b) ||
        line->piece >= pa.wide.size()) {
      return;
    }
    const std::u16string& wide = pa.wide[line->piece];
    // Where each character starts in the UTF-16 text.
    std::vector<size_t> starts;
    for (size_t i = 0; i < wide.size();) {
      starts.push_back(i);
      const bool pair = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() &&
                        wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000;
      i += pair ? 2 : 1;
    }
    const uint32_t characters = static_cast<uint32_t>(starts.size());
    starts.push_back(wide.size());
    // The runs of characters that glyphs of either font begin: a ligature
    // in one font and two glyphs in the other make one run.
    std::set<uint32_t> cuts{characters};
    for (const ShapedGlyph& g : ga) cuts.insert(std::min(g.cluster, characters));
    for (const ShapedGlyph& g : gb) cuts.insert(std::min(g.cluster, characters));
    for (auto it = cuts.begin(); *it != characters; ++it) {
      const uint32_t from = *it, to = *std::next(it);
      GlyphChange change;
      change.cluster = from;
      for (const ShapedGlyph& g : ga) {
        if (g.cluster >= from && g.cluster < to) {
          change.glyphs_a.push_back(g.glyph);
          change.advance_a += g.xAdvance;
        }
      }
      for (const ShapedGlyph& g : gb) {
        if (g.cluster >= from && g.cluster < to) {
          change.glyphs_b.push_back(g.glyph);
          change.advance_b += g.xAdvance;
        }
      }
      const std::u16string run = wide.substr(starts[from], starts[to] - starts[from]);
      change.code_point = run[0];
      if (run.size() > 1 && run[0] >= 0xD800 && run[0] < 0xDC00 && run[1] >= 0xDC00 &&
          run[1] < 0xE000) {
        change.code_point = 0x10000 + ((char32_t{run[0]} - 0xD800) << 10) + (run[1] - 0xDC00);
      }
      change.text = utf16_to_utf8(run);
      change.advance = change.advance_a != change.advance_b;
      change.outline = drawn_alone_differs(line->size, change.text);
      if (change.advance || change.outline) line->glyphs.push_back(std::move(change));
    }
  }

 private:
  // The run drawn alone as a line of its own with each font: the pixels of
  // its glyphs, apart from where the line places them.
  bool drawn_alone_differs(int size, const std::string& text) {
    const auto key = std::make_pair(size, text);
    const auto found = alone_.find(key);
    if (found != alone_.end()) return found->second;
    ra_.text = rb_.text = text;
    ra_.sizes = rb_.sizes = {size};
    SheetPlan plan;
    RgbImagePtr ia = make_picture(a_, &plan, ra_, background_);
    RgbImagePtr ib = make_picture(b_, &plan, rb_, background_);
    bool differs = static_cast<bool>(ia) != static_cast<bool>(ib);
    if (ia && ib) {
      differs = ia->w() != ib->w() || ia->h() != ib->h() ||
                std::memcmp(ia->pixels(), ib->pixels(),
                            static_cast<size_t>(ia->w()) * ia->h() * 4) != 0;
    }
    alone_.emplace(key, differs);
    return differs;
  }

  FontRenderer& a_;
  FontRenderer& b_;
  SheetRequest ra_, rb_;  // each font's request, for one run at one size
  const uint32_t background_;
  std::map<std::pair<int, std::string>, bool> alone_;
};

// The comparison picture's layout.
constexpr int kPad = 8;            // around the header and the gutter's labels
constexpr int kHeaderRow = kCaptionHeight + 6;
constexpr int kHeaderHeight = 2 * kPad + 3 * kHeaderRow;
constexpr uint32_t kLabelColor = 0xB0B0B0FF;  // the size labels' light grey

const char kAddedLegend[] = "added ink (B only)";
const char kRemovedLegend[] = "removed ink (A only)";

std::string px_difference(int32_t difference) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.2f px", difference / 64.0);
  return buf;
}

// The gutter labels of one line: A's, B's and the marked line's, and the
// advance difference under the last.
struct BandLabels {
  std::string a, b, marks, advance;
};

BandLabels band_labels(const LineChange& line, bool several_sizes, bool glyphs) {
  const std::string prefix = several_sizes ? std::to_string(line.size) + " " : "";
  BandLabels l{prefix + "A", prefix + "B", prefix + "A/B", ""};
  if (glyphs && line.in_a && line.in_b && line.advance_a != line.advance_b) {
    l.advance = px_difference(line.advance_b - line.advance_a);
  }
  return l;
}

void copy_line(const DrawnSheet& sheet, const SheetLineReport& r, RgbImage* target, int x, int y) {
  const Extent e = extent_of(sheet, &r);
  for (uint32_t row = 0; row < e.height; ++row) {
    const long ty = static_cast<long>(y) + row;
    if (ty < 0 || ty >= target->h() || x < 0 || x + e.width > static_cast<uint32_t>(target->w()))
      continue;
    std::memcpy(target->pixels() + (static_cast<size_t>(ty) * target->w() + x) * 4, e.row(row),
                size_t{e.width} * 4);
  }
}

}  // namespace

RgbImagePtr comparison_picture(const DrawnSheet& a, const DrawnSheet& b, SheetDiff* diff,
                               const CompareRequest& request, uint32_t background) {
  const bool several = request.sheet.sizes.size() > 1;
  const std::string name_a = "A: " + request.a_name, name_b = "B: " + request.b_name;
  uint32_t gutter = 0;
  uint64_t height = kHeaderHeight;
  for (const LineChange& line : diff->lines) {
    const BandLabels l = band_labels(line, several, request.want_glyphs);
    for (const std::string* s : {&l.a, &l.b, &l.marks, &l.advance})
      gutter = std::max(gutter, caption_width(*s));
    const uint32_t ha = line.in_a ? (*a.reports)[line.report_a].height : 0;
    const uint32_t hb = line.in_b ? (*b.reports)[line.report_b].height : 0;
    height += uint64_t{ha} + hb + line.height;
  }
  gutter += 2 * kPad;
  const uint32_t legend = caption_width(kAddedLegend) + 3 * kPad + caption_width(kRemovedLegend);
  const uint32_t width = std::max({gutter + diff->width, caption_width(name_a) + 2 * kPad,
                                   caption_width(name_b) + 2 * kPad, legend + 2 * kPad});
  if (height > 0x7FFFFFFF) return nullptr;
  RgbImagePtr picture;
  try {
    picture.reset(rgbimg_create(width, static_cast<uint32_t>(height), 4, background));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!picture) return nullptr;
  RgbImage* p = picture.get();
  draw_caption(p, kPad, kPad, name_a, kLabelColor);
  draw_caption(p, kPad, kPad + kHeaderRow, name_b, kLabelColor);
  const int after = draw_caption(p, kPad, kPad + 2 * kHeaderRow, kAddedLegend, kAddedInkColor);
  draw_caption(p, after + 3 * kPad, kPad + 2 * kHeaderRow, kRemovedLegend, kRemovedInkColor);
  int top = kHeaderHeight;
  const int x = static_cast<int>(gutter);
  const auto label = [&](const std::string& text, int y) {
    draw_caption(p, static_cast<int>(gutter) - kPad - static_cast<int>(caption_width(text)),
                    y, text, kLabelColor);
  };
  for (LineChange& line : diff->lines) {
    const BandLabels l = band_labels(line, several, request.want_glyphs);
    if (line.in_a) {
      const SheetLineReport& r = (*a.reports)[line.report_a];
      copy_line(a, r, p, x, top);
      label(l.a, top + kLineMargin);
      top += static_cast<int>(r.height);
    }
    if (line.in_b) {
      const SheetLineReport& r = (*b.reports)[line.report_b];
      copy_line(b, r, p, x, top);
      label(l.b, top + kLineMargin);
      top += static_cast<int>(r.height);
    }
    line.band_top = static_cast<uint32_t>(top);
    draw_line_marks(a, b, line, background, p, x, top);
    label(l.marks, top + kLineMargin);
    if (!l.advance.empty()) label(l.advance, top + kLineMargin + kHeaderRow);
    top += static_cast<int>(line.height);
  }
  return picture;
}

Comparison compare_fonts(FontRenderer& a, FontRenderer& b, const CompareRequest& request,
                         uint32_t background) {
  Comparison c;
  background = request.sheet.background.value_or(background);
  SheetRequest ra = request.sheet;
  ra.size_labels = false;  // the comparison labels its lines itself
  ra.want_glyphs = ra.want_glyphs || request.want_glyphs;
  SheetRequest rb = ra;
  rb.variations = request.b_variations;
  rb.instance = request.b_instance;
  c.a = plan_sheet(a, ra);
  if (c.a.stopped()) {
    c.stop = CompareStop::kFontA;
    return c;
  }
  c.b = plan_sheet(b, rb);
  if (c.b.stopped()) {
    c.stop = CompareStop::kFontB;
    return c;
  }
  if (c.a.empty() && c.b.empty()) {
    c.stop = CompareStop::kEmpty;
    return c;
  }
  // Both sheets are held while the picture is made; the picture is at most
  // both sheets' lines and their marks, side by side with a gutter.
  const uint64_t sheet_a = uint64_t{c.a.width} * c.a.height * 4;
  const uint64_t sheet_b = uint64_t{c.b.width} * c.b.height * 4;
  const uint64_t out_w =
      std::max({uint64_t{std::max(c.a.width, c.b.width)} + 512,
                uint64_t{caption_width(request.a_name)} + 64,
                uint64_t{caption_width(request.b_name)} + 64});
  const uint64_t out_h = uint64_t{c.a.height} + c.b.height;
  const uint64_t out = out_w * (request.diff_only ? out_h : 2 * out_h + kHeaderHeight) * 4;
  const uint64_t need = std::max(c.a.peak_bytes, c.b.peak_bytes) + sheet_a + sheet_b + out;
  if (need > kRenderBudgetBytes) {
    c.stop = CompareStop::kTooLarge;
    c.stop_bytes = need;
    return c;
  }
  RgbImagePtr pa = new_picture(c.a, background);
  RgbImagePtr pb = new_picture(c.b, background);
  if ((!pa && !c.a.empty()) || (!pb && !c.b.empty())) {
    c.stop = CompareStop::kNoMemory;
    return c;
  }
  if (pa && !draw_sheet(a, &c.a, pa.get())) {
    c.stop = CompareStop::kFontA;
    return c;
  }
  if (pb && !draw_sheet(b, &c.b, pb.get())) {
    c.stop = CompareStop::kFontB;
    return c;
  }
  const DrawnSheet da{pa.get(), &c.a.reports}, db{pb.get(), &c.b.reports};
  try {
    c.diff = diff_sheets(da, db, background);
    if (request.want_glyphs) {
      GlyphComparer glyphs(a, b, ra, rb, background);
      for (LineChange& line : c.diff.lines) {
        if (line.in_a && line.in_b) glyphs.compare(c.a, c.b, &line);
      }
    }
  } catch (const std::bad_alloc&) {
    c.stop = CompareStop::kNoMemory;
    return c;
  }
  c.picture = request.diff_only ? marked_sheet(da, db, &c.diff, background)
                                : comparison_picture(da, db, &c.diff, request, background);
  if (!c.picture) c.stop = CompareStop::kNoMemory;
  return c;
}
