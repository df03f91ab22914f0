// The comparison of two drawn sheets (sheet/compare.h) on small pictures
// made by hand, where every differing pixel is known: how lines pair, what
// counts as added or removed ink, the box, the marks and the summary; and
// compare_fonts on a real font against itself and a fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/FontRenderer.h"
#include "sheet/compare.h"
#include "sheet/caption_text.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace {

constexpr uint32_t kBg = 0x202020FF;
constexpr uint32_t kInk = 0xF0F0F0FF;
constexpr uint32_t kDim = 0x606060FF;

// A sheet of lines given by their sizes, stacked from the top-left, every
// pixel the background; pixels are then set by hand.
struct Sheet {
  RgbImagePtr picture;
  std::vector<SheetLineReport> reports;

  Sheet(std::vector<std::pair<uint32_t, uint32_t>> sizes, std::vector<size_t> pieces = {},
        std::vector<int> px_sizes = {}) {
    uint32_t w = 1, h = 0;
    for (const auto& s : sizes) {
      w = std::max(w, s.first);
      h += s.second;
    }
    picture.reset(rgbimg_create(w, std::max(h, 1u), 4, kBg));
    uint32_t top = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      SheetLineReport r;
      r.size = px_sizes.empty() ? 40 : px_sizes[i];
      r.piece = pieces.empty() ? i : pieces[i];
      r.top = top;
      r.width = sizes[i].first;
      r.height = sizes[i].second;
      reports.push_back(r);
      top += sizes[i].second;
    }
  }
  // Pixel (x, y) of line `line`, from its top-left.
  void set(size_t line, uint32_t x, uint32_t y, uint32_t color) {
    unsigned char* p = picture->pixels() +
                       ((static_cast<size_t>(reports[line].top) + y) * picture->w() + x) * 4;
    p[0] = color >> 24;
    p[1] = (color >> 16) & 0xFF;
    p[2] = (color >> 8) & 0xFF;
    p[3] = color & 0xFF;
  }
  DrawnSheet drawn() const { return DrawnSheet{picture.get(), &reports}; }
};

struct PixelCase {
  const char* name;
  uint32_t a_color;  // at (3, 2) of A's line, kBg for none
  uint32_t b_color;  // at (3, 2) of B's line
  uint64_t added, removed;
};

TEST(SheetDiff, OnePixelIsAddedOrRemovedInk) {
  const PixelCase cases[] = {
      {"the same", kInk, kInk, 0, 0},
      {"ink only in B", kBg, kInk, 1, 0},
      {"ink only in A", kInk, kBg, 0, 1},
      {"B fainter", kInk, kDim, 0, 1},
      {"B stronger", kDim, kInk, 1, 0},
      // A guide's colour moved: B's pixel is further from the background.
      {"colour of a guide", 0x303030FF, 0xFF3333FF, 1, 0},
  };
  for (const PixelCase& c : cases) {
    Sheet a({{8, 5}}), b({{8, 5}});
    a.set(0, 3, 2, c.a_color);
    b.set(0, 3, 2, c.b_color);
    const SheetDiff d = diff_sheets(a.drawn(), b.drawn(), kBg);
    ASSERT_EQ(d.lines.size(), 1u) << c.name;
    EXPECT_EQ(d.lines[0].added, c.added) << c.name;
    EXPECT_EQ(d.lines[0].removed, c.removed) << c.name;
    if (c.added + c.removed != 0) {
      EXPECT_EQ(d.lines[0].box.x, 3) << c.name;
      EXPECT_EQ(d.lines[0].box.y, 2) << c.name;
      EXPECT_EQ(d.lines[0].box.w, 1) << c.name;
      EXPECT_EQ(d.lines[0].box.h, 1) << c.name;
    }
  }
}

TEST(SheetDiff, InkIsWhatStandsOffALightBackground) {
  constexpr uint32_t kPaper = 0xFFFFFFFF, kBlack = 0x000000FF;
  Sheet a({{4, 4}}), b({{4, 4}});
  for (Sheet* s : {&a, &b}) {
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) s->set(0, x, y, kPaper);
  }
  b.set(0, 1, 1, kBlack);  // black ink on paper, B only
  a.set(0, 2, 2, kBlack);  // A only
  const SheetDiff d = diff_sheets(a.drawn(), b.drawn(), kPaper);
  EXPECT_EQ(d.lines[0].added, 1u);
  EXPECT_EQ(d.lines[0].removed, 1u);
  EXPECT_EQ(d.lines[0].box.x, 1);
  EXPECT_EQ(d.lines[0].box.w, 2);
}

TEST(SheetDiff, LinesOfOtherSizesCompareOverBothExtents) {
  // B's line is 3 columns wider and 2 rows taller; the rest of it is
  // background except two pixels, and A's next line must not be read as
  // the rows under A's first.
  Sheet a({{6, 4}, {6, 4}}), b({{9, 6}, {6, 4}});
  for (uint32_t x = 0; x < 6; ++x) a.set(1, x, 0, kInk);  // A's second line, first row
  for (uint32_t x = 0; x < 6; ++x) b.set(1, x, 0, kInk);
  b.set(0, 8, 0, kInk);  // beyond A's width
  b.set(0, 0, 5, kInk);  // beyond A's height
  const SheetDiff d = diff_sheets(a.drawn(), b.drawn(), kBg);
  ASSERT_EQ(d.lines.size(), 2u);
  EXPECT_EQ(d.lines[0].width, 9u);
  EXPECT_EQ(d.lines[0].height, 6u);
  EXPECT_EQ(d.lines[0].added, 2u);
  EXPECT_EQ(d.lines[0].removed, 0u);
  EXPECT_EQ(d.lines[0].box.x, 0);
  EXPECT_EQ(d.lines[0].box.y, 0);
  EXPECT_EQ(d.lines[0].box.w, 9);
  EXPECT_EQ(d.lines[0].box.h, 6);
  EXPECT_EQ(d.lines[1].changed(), 0u);
  EXPECT_EQ(d.width, 9u);
  EXPECT_EQ(d.height, 10u);
  EXPECT_EQ(d.changed_lines(), 1u);
  EXPECT_EQ(d.changed_lines(2), 0u);
  EXPECT_EQ(d.changed_lines(1), 1u);
}

TEST(SheetDiff, LinesPairBySizeAndPiece) {
  // A waterfall of two sizes, each of pieces 0 and 2; B draws piece 2 of
  // the first size not at all (it measured nothing) and piece 1 of the
  // second, which A left out.
  Sheet a({{4, 3}, {4, 3}, {4, 3}, {4, 3}}, {0, 2, 0, 2}, {12, 12, 16, 16});
  Sheet b({{4, 3}, {4, 3}, {4, 3}, {4, 3}}, {0, 0, 1, 2}, {12, 16, 16, 16});
  for (uint32_t x = 0; x < 4; ++x) a.set(1, x, 1, kInk);   // 12 px, piece 2: lost in B
  for (uint32_t x = 0; x < 2; ++x) b.set(2, x, 1, kInk);   // 16 px, piece 1: new in B
  const SheetDiff d = diff_sheets(a.drawn(), b.drawn(), kBg);
  struct Want {
    int size;
    size_t piece;
    bool in_a, in_b;
    uint64_t added, removed;
  };
  const Want want[] = {{12, 0, true, true, 0, 0},
                       {12, 2, true, false, 0, 4},
                       {16, 0, true, true, 0, 0},
                       {16, 1, false, true, 2, 0},
                       {16, 2, true, true, 0, 0}};
  ASSERT_EQ(d.lines.size(), std::size(want));
  for (size_t i = 0; i < d.lines.size(); ++i) {
    EXPECT_EQ(d.lines[i].size, want[i].size) << i;
    EXPECT_EQ(d.lines[i].piece, want[i].piece) << i;
    EXPECT_EQ(d.lines[i].in_a, want[i].in_a) << i;
    EXPECT_EQ(d.lines[i].in_b, want[i].in_b) << i;
    EXPECT_EQ(d.lines[i].added, want[i].added) << i;
    EXPECT_EQ(d.lines[i].removed, want[i].removed) << i;
  }
  EXPECT_EQ(change_summary(d), "2 of 5 lines changed, 6 pixels");
}

TEST(SheetDiff, MarksColourEachDifferingPixelByItsKind) {
  Sheet a({{5, 3}}), b({{5, 3}});
  b.set(0, 1, 1, kInk);
  a.set(0, 3, 1, kInk);
  a.set(0, 4, 2, kInk);
  b.set(0, 4, 2, kInk);  // the same in both: faded, not marked
  SheetDiff d = diff_sheets(a.drawn(), b.drawn(), kBg);
  RgbImagePtr marks = marked_sheet(a.drawn(), b.drawn(), &d, kBg);
  ASSERT_TRUE(marks);
  ASSERT_EQ(marks->w(), 5);
  ASSERT_EQ(marks->h(), 3);
  const auto at = [&](int x, int y) {
    const unsigned char* p = marks->pixels() + (static_cast<size_t>(y) * 5 + x) * 4;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  };
  EXPECT_EQ(at(1, 1), kAddedInkColor);
  EXPECT_EQ(at(3, 1), kRemovedInkColor);
  EXPECT_EQ(at(0, 0), kBg);
  // Three quarters of the way from the ink to the background: F0 and 20
  // average to 88, 88 and 20 to 54; opaque stays opaque.
  EXPECT_EQ(at(4, 2), 0x545454FFu);
}

TEST(SheetDiff, SummarySaysHowMuchChanged) {
  Sheet a({{4, 4}}), same({{4, 4}}), b({{4, 4}});
  EXPECT_EQ(change_summary(diff_sheets(a.drawn(), same.drawn(), kBg)), "no visible change");
  b.set(0, 0, 0, kInk);
  EXPECT_EQ(change_summary(diff_sheets(a.drawn(), b.drawn(), kBg)),
            "1 of 1 line changed, 1 pixel");
  SheetDiff big;
  big.lines.resize(12);
  big.lines[0].added = 1000;
  big.lines[4].removed = 200;
  big.lines[7].added = 4;
  EXPECT_EQ(change_summary(big), "3 of 12 lines changed, 1,204 pixels");
  EXPECT_EQ(change_summary(SheetDiff{}), "no visible change");
}

TEST(SheetDiff, ReportsPastThePictureReadNothingOutsideIt) {
  Sheet a({{4, 4}}), b({{4, 4}});
  b.reports[0].left = 2;  // runs 2 columns past the picture's right edge
  b.reports[0].height = 9;  // and 5 rows past its bottom
  SheetDiff d = diff_sheets(a.drawn(), b.drawn(), kBg);
  EXPECT_EQ(d.lines[0].width, 4u);
  EXPECT_EQ(d.lines[0].height, 4u);
  EXPECT_EQ(d.lines[0].changed(), 0u);
  EXPECT_TRUE(marked_sheet(a.drawn(), b.drawn(), &d, kBg));
}

TEST(CaptionText, DrawsAsciiInItsCellElseAQuestionMark) {
  EXPECT_EQ(caption_width(""), 0u);
  EXPECT_EQ(caption_width("A"), 10u);
  EXPECT_EQ(caption_width("AB"), 22u);
  EXPECT_EQ(caption_width("\xC3\xA9t\xC3\xA9"), 34u);  // three characters
  RgbImagePtr q(rgbimg_create(40, 20, 4, 0x000000FF));
  RgbImagePtr e(rgbimg_create(40, 20, 4, 0x000000FF));
  EXPECT_EQ(draw_caption(q.get(), 2, 3, "?", 0xFFFFFFFF), 14);
  draw_caption(e.get(), 2, 3, "\xC3\xA9", 0xFFFFFFFF);
  EXPECT_EQ(std::memcmp(q->pixels(), e->pixels(), 40 * 20 * 4), 0);
  // Every lit pixel within the cell at (2, 3): 10 x 14.
  size_t lit = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (q->pixels()[(y * 40 + x) * 4] == 0) continue;
      ++lit;
      EXPECT_TRUE(x >= 2 && x < 12 && y >= 3 && y < 17) << x << "," << y;
    }
  }
  EXPECT_GT(lit, 0u);
  // Off the picture at every side: clipped, nothing written out of bounds.
  draw_caption(q.get(), -5, -5, "Wide label text", 0xFFFFFFFF);
  draw_caption(q.get(), 35, 15, "Wide label text", 0xFFFFFFFF);
}

TEST(CompareFonts, AFontAgainstItselfAndAnother) {
  const std::vector<unsigned char> dejavu = testing_helpers::read_file(testing_helpers::ttf_font());
  const std::vector<unsigned char> rects =
      testing_helpers::read_file(testing_helpers::fixture("rects.ttf"));
  FontRenderer a(dejavu.data(), static_cast<uint32_t>(dejavu.size()), 0);
  FontRenderer same(dejavu.data(), static_cast<uint32_t>(dejavu.size()), 0);
  FontRenderer other(rects.data(), static_cast<uint32_t>(rects.size()), 0);
  CompareRequest request;
  request.sheet.text = "AB\nCAB";
  request.sheet.sizes = {32};
  request.want_glyphs = true;
  Comparison c = compare_fonts(a, same, request, kSheetBackgroundColor);
  ASSERT_EQ(c.stop, CompareStop::kNone);
  ASSERT_TRUE(c.picture);
  EXPECT_EQ(c.diff.lines.size(), 2u);
  EXPECT_EQ(c.diff.pixels(), 0u);
  for (const LineChange& l : c.diff.lines) EXPECT_TRUE(l.glyphs.empty());

  c = compare_fonts(a, other, request, kSheetBackgroundColor);
  ASSERT_EQ(c.stop, CompareStop::kNone);
  ASSERT_EQ(c.diff.lines.size(), 2u);
  // Each character is drawn differently; "AB" is one run per letter in
  // both, so each letter is named once per line.
  ASSERT_EQ(c.diff.lines[0].glyphs.size(), 2u);
  EXPECT_EQ(c.diff.lines[0].glyphs[0].code_point, U'A');
  EXPECT_TRUE(c.diff.lines[0].glyphs[0].outline);
  EXPECT_EQ(c.diff.lines[1].glyphs.size(), 3u);
  EXPECT_EQ(c.diff.changed_lines(), 2u);
  // The picture holds both fonts' lines and the marked lines: taller than
  // the three sheets' lines stacked.
  uint32_t lines = 0;
  for (const SheetLineReport& r : c.a.reports) lines += r.height;
  for (const SheetLineReport& r : c.b.reports) lines += r.height;
  EXPECT_GT(static_cast<uint32_t>(c.picture->h()), lines + c.diff.height);

  request.diff_only = true;
  c = compare_fonts(a, other, request, kSheetBackgroundColor);
  ASSERT_TRUE(c.picture);
  EXPECT_EQ(static_cast<uint32_t>(c.picture->w()), c.diff.width);
  EXPECT_EQ(static_cast<uint32_t>(c.picture->h()), c.diff.height);
}

TEST(CompareFonts, StopsSayWhichFont) {
  const std::vector<unsigned char> dejavu = testing_helpers::read_file(testing_helpers::ttf_font());
  const std::vector<unsigned char> broken =
      testing_helpers::read_file(testing_helpers::fixture("broken.ttf"));
  FontRenderer a(dejavu.data(), static_cast<uint32_t>(dejavu.size()), 0);
  FontRenderer b(broken.data(), static_cast<uint32_t>(broken.size()), 0);
  CompareRequest request;
  request.sheet.text = "AB";
  request.sheet.sizes = {32};
  Comparison c = compare_fonts(a, b, request, kSheetBackgroundColor);
  EXPECT_EQ(c.stop, CompareStop::kFontB);
  EXPECT_EQ(c.b.stopped_lines()->stop, SheetStop::kBrokenFont);
  EXPECT_FALSE(c.picture);
  c = compare_fonts(b, a, request, kSheetBackgroundColor);
  EXPECT_EQ(c.stop, CompareStop::kFontA);
  request.sheet.text = "\n\n";
  c = compare_fonts(a, a, request, kSheetBackgroundColor);
  EXPECT_EQ(c.stop, CompareStop::kEmpty);
  request.sheet.text = "AB";
  request.b_variations = "wght=700";  // DejaVu Sans has no axes
  c = compare_fonts(a, b, request, kSheetBackgroundColor);
  EXPECT_EQ(c.stop, CompareStop::kFontB);
  EXPECT_EQ(c.b.refused, SheetSetting::kVariations);
}

}  // namespace
