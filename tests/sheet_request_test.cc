// A whole render request through the sheet module: the plan and the draw
// against the line-by-line road they are built on (the same pixels), the
// waterfall's stacking, gutter and reports, the settings the font refuses,
// the budget of several sizes together, progress and cancelling.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/request.h"
#include "sheet/sheet.h"
#include "sheet/size_label.h"
#include "test_helpers.h"
#include "textutil/text.h"

namespace {

using namespace testing_helpers;

std::unique_ptr<FontRenderer> open_font(const char* path) {
  const std::vector<unsigned char> bytes = read_file(path);
  return std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

// A missing picture counts as different, even against another missing one. Width, height and depth
// must agree before memcmp runs, since its length comes from the first picture alone.
bool same_pixels(const RgbImage* a, const RgbImage* b) {
  if (!a || !b || a->w() != b->w() || a->h() != b->h() || a->d() != b->d()) return false;
  return std::memcmp(a->pixels(), b->pixels(), size_t(a->w()) * a->h() * a->d()) == 0;
}

// The rows [top, top + h) and columns [left, left + w) of `big` equal the
// whole of `small`.
bool holds_at(const RgbImage* big, const RgbImage* small, int left, int top) {
  // A small picture that would reach past the right or bottom edge is a mismatch, not a read
  // outside the big one. The caller must pass a left and top that are not negative.
  if (!big || !small || left + small->w() > big->w() || top + small->h() > big->h()) return false;
  const size_t row = size_t(small->w()) * 4;
  for (int y = 0; y < small->h(); ++y) {
    // Rows are compared one at a time because the two pictures differ in width. In a picture 100
    // wide, with left 10, top 5 and y 2, the row starts at byte (7 * 100 + 10) * 4 = 2840.
    const unsigned char* a = big->pixels() + (size_t(top + y) * big->w() + left) * 4;
    const unsigned char* b = small->pixels() + size_t(y) * row;
    if (std::memcmp(a, b, row) != 0) return false;
  }
  return true;
}

SheetRequest request_of(const std::string& text, std::vector<int> sizes, bool bold = false,
                        bool italic = false) {
  SheetRequest r;
  r.text = text;
  r.sizes = std::move(sizes);
  r.bold = bold;
  r.italic = italic;
  return r;
}

// ---------------------------------------------------------------------------
// One size: the very sheet the line-by-line road makes

struct OneSizeCase {
  const char* name;
  const char* text;
  int size;
  bool bold, italic, shaping;
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const OneSizeCase& c, std::ostream* os) { *os << c.name; }

class OneSize : public testing::TestWithParam<OneSizeCase> {};

TEST_P(OneSize, SameAsLineRoad) {
  const OneSizeCase& c = GetParam();
  auto font = open_font(ttf_font());
  ASSERT_TRUE(font->loaded());
  // The line road takes shaping from the renderer, so it is set here by hand. On the other side
  // the request carries it to a renderer nobody has touched, which shows that planning applies the
  // setting itself.
  font->setShaping(c.shaping);
  SheetLines lines;
  RgbImagePtr expected(make_sheet(*font, c.text, c.size, c.bold, c.italic, kSheetBackgroundColor,
                                  &lines));
  ASSERT_TRUE(expected);

  auto fresh = open_font(ttf_font());
  SheetRequest r = request_of(c.text, {c.size}, c.bold, c.italic);
  r.shaping = c.shaping;
  SheetPlan plan;
  RgbImagePtr picture = make_picture(*fresh, &plan, r, kSheetBackgroundColor);
  ASSERT_TRUE(picture) << int(plan.stop);
  EXPECT_TRUE(same_pixels(picture.get(), expected.get()));
  EXPECT_EQ(plan.width, uint32_t(expected->w()));
  EXPECT_EQ(plan.height, uint32_t(expected->h()));
  // A report per drawn line, where the line road put it.
  ASSERT_EQ(plan.reports.size(), lines.lines.size());
  for (size_t i = 0; i < lines.lines.size(); ++i) {
    EXPECT_EQ(plan.reports[i].piece, lines.lines[i].piece);
    EXPECT_EQ(plan.reports[i].top, lines.lines[i].top);
    EXPECT_EQ(plan.reports[i].height, lines.lines[i].height);
    // The request asks for no size labels, so there is no gutter and each line starts at the left
    // edge.
    EXPECT_EQ(plan.reports[i].left, 0u);
    EXPECT_EQ(plan.reports[i].missing, lines.lines[i].missing);
    EXPECT_TRUE(plan.reports[i].glyphs.empty());  // not asked for
  }
}

const OneSizeCase kOneSizeCases[] = {
    {"Plain", "Hamburgefonstiv", 40, false, false, false},
    {"EmptyLinesBetween", "AV\n\n\nTo\nfi", 12, false, false, false},  // leave no gap
    {"BoldItalic", "Yes, Tom.\nlj", 40, true, true, false},
    {"Shaped", "office \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 40, false, false, true},
    {"Missing", "a\xE0\xA4\x95z", 100, false, false, false},  // KA is not in the font
};
// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OneSize, testing::ValuesIn(kOneSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Several sizes: a waterfall

TEST(Waterfall, StacksSizesRightOfLabels) {
  const std::vector<int> sizes = {12, 24, 40};
  const std::string text = "Quick\nfox";
  auto font = open_font(ttf_font());
  SheetRequest r = request_of(text, sizes, true);
  r.size_labels = true;
  SheetPlan plan;
  RgbImagePtr picture = make_picture(*font, &plan, r, kSheetBackgroundColor);
  ASSERT_TRUE(picture);
  const uint32_t gutter = label_gutter_width(sizes);
  EXPECT_EQ(plan.gutter, gutter);

  uint32_t top = 0, width = 0;
  for (size_t k = 0; k < sizes.size(); ++k) {
    // Each size is drawn alone on a renderer of its own, so the expected sheet owes nothing to the
    // sizes before it. The waterfall draws them all on one renderer and must still give the same
    // pixels.
    auto alone = open_font(ttf_font());
    RgbImagePtr sheet(make_sheet(*alone, text, sizes[k], true, false, kSheetBackgroundColor));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(plan.blocks[k].top, top);
    EXPECT_TRUE(holds_at(picture.get(), sheet.get(), int(gutter), int(top))) << sizes[k];
    top += uint32_t(sheet->h());
    // The picture is as wide as the gutter plus the widest single sheet; the top grows by each
    // sheet's height, so its last value is the height of the whole picture.
    width = std::max(width, gutter + uint32_t(sheet->w()));
  }
  EXPECT_EQ(plan.height, top);
  EXPECT_EQ(plan.width, width);
  // Every line of every size has a report, in picture order, at the gutter.
  ASSERT_EQ(plan.reports.size(), 6u);
  for (size_t i = 0; i < plan.reports.size(); ++i) {
    // With two lines of text, reports 0 and 1 belong to size 12, 2 and 3 to size 24, 4 and 5 to
    // size 40, which is what i / 2 picks.
    EXPECT_EQ(plan.reports[i].size, sizes[i / 2]);
    EXPECT_EQ(plan.reports[i].left, gutter);
    if (i > 0) {
      // Lines touch: each one starts in the row where the one before it ends, also across the step
      // from one size to the next.
      EXPECT_EQ(plan.reports[i].top, plan.reports[i - 1].top + plan.reports[i - 1].height);
    }
  }
  // The labels put ink into the gutter of each size's band, and only there.
  for (size_t k = 0; k < sizes.size(); ++k) {
    const uint32_t band_top = plan.blocks[k].top;
    // A size's band is as high as all its lines together, and its end row is already the next
    // size's first, so it is left out of the scan.
    const uint32_t band_end = band_top + plan.blocks[k].lines.sum_height;
    bool ink = false;
    for (uint32_t y = band_top; y < band_end && !ink; ++y) {
      for (uint32_t x = 0; x < gutter; ++x) {
        const unsigned char* p = picture->pixels() + (size_t(y) * picture->w() + x) * 4;
        // The bytes are packed as red, green, blue, alpha to match the background constant. Red is
        // widened first because shifting a value of 128 or more by 24 would overflow a signed int.
        const uint32_t colour = uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (colour != kSheetBackgroundColor) ink = true;
      }
    }
    EXPECT_TRUE(ink) << "size " << sizes[k];
  }
}

TEST(Waterfall, WithoutLabelsHasNoGutter) {
  auto font = open_font(ttf_font());
  // Two sizes alone do not make a gutter; labels have to be asked for.
  SheetPlan plan = plan_sheet(*font, request_of("x", {12, 16}));
  EXPECT_FALSE(plan.stopped());
  EXPECT_EQ(plan.gutter, 0u);
}

TEST(Waterfall, GlyphsOfEachSize) {
  const std::vector<int> sizes = {12, 100};
  const std::string line = "AVAfi";
  auto font = open_font(ttf_font());
  SheetRequest r = request_of(line, sizes);
  r.want_glyphs = true;
  SheetPlan plan;
  ASSERT_TRUE(make_picture(*font, &plan, r, kSheetBackgroundColor));
  ASSERT_EQ(plan.reports.size(), 2u);
  for (size_t k = 0; k < sizes.size(); ++k) {
    auto alone = open_font(ttf_font());
    // The expected glyphs come straight from a renderer set to this one size, so a report that
    // held another size's glyphs would fail on the advances.
    alone->setSize(uint32_t(sizes[k]));
    std::vector<ShapedGlyph> expected;
    const std::u16string wide = utf8_to_utf16(line.data(), line.size());
    ASSERT_TRUE(alone->lineGlyphs(wide.c_str(), &expected));
    ASSERT_EQ(plan.reports[k].glyphs.size(), expected.size());
    for (size_t g = 0; g < expected.size(); ++g) {
      EXPECT_EQ(plan.reports[k].glyphs[g].glyph, expected[g].glyph);
      EXPECT_EQ(plan.reports[k].glyphs[g].xAdvance, expected[g].xAdvance) << sizes[k];
    }
  }
  // Advances grow with the size: the reports are not of one size twice.
  EXPECT_GT(plan.reports[1].glyphs[0].xAdvance, plan.reports[0].glyphs[0].xAdvance);
}

TEST(Waterfall, PastBudgetTogetherStopsWhole) {
  // One line at 2500 px fits the budget alone, and two of them, but three
  // sheets of it stacked pass 1 GiB: refused before any pixel is made.
  auto font = open_font(ttf_font());
  SheetPlan two = plan_sheet(*font, request_of("MMMMMMMMMM", {2500, 2500}));
  EXPECT_FALSE(two.stopped());
  EXPECT_LE(two.peak_bytes, kRenderBudgetBytes);
  SheetPlan three = plan_sheet(*font, request_of("MMMMMMMMMM", {2500, 2500, 2500}));
  ASSERT_TRUE(three.stopped());
  EXPECT_EQ(three.stop, SheetStop::kSheetTooLarge);
  // The flag and the block index tell the two kinds of refusal apart: here no single line is too
  // large, the stack as a whole is, and it passes the budget on adding the third size, index 2.
  EXPECT_TRUE(three.whole);
  EXPECT_EQ(three.stop_block, 2u);
  EXPECT_GT(three.stop_bytes, kRenderBudgetBytes);
  // A stopped plan yields no picture, so a caller that misses the stop gets null and not a buffer
  // past the budget.
  EXPECT_FALSE(new_picture(three, kSheetBackgroundColor));
}

// ---------------------------------------------------------------------------
// Text without lines, stops, refused settings

TEST(Plan, NothingToDrawWithoutLines) {
  auto font = open_font(ttf_font());
  // No text and text of blank lines both leave nothing to draw, and neither is a stop. They differ
  // in the pieces: the first has none, the second has some but no line to draw from them. A caller
  // must therefore ask empty() as well as stopped().
  SheetPlan none = plan_sheet(*font, request_of("", {40}));
  EXPECT_FALSE(none.stopped());
  EXPECT_TRUE(none.pieces.empty());
  EXPECT_TRUE(none.empty());
  SheetPlan blank = plan_sheet(*font, request_of("\n\n", {40}));
  EXPECT_FALSE(blank.stopped());
  EXPECT_FALSE(blank.pieces.empty());
  EXPECT_TRUE(blank.empty());
  EXPECT_FALSE(new_picture(blank, kSheetBackgroundColor));
}

struct RefusedCase {
  const char* name;
  bool variable_font;
  const char* variations;
  const char* instance;
  const char* features;
  SheetSetting refused;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, StopsBeforeMeasuring) {
  const RefusedCase& c = GetParam();
  auto font = open_font(c.variable_font ? variable_font() : ttf_font());
  SheetRequest r = request_of("abc", {40});
  r.variations = c.variations;
  r.instance = c.instance;
  // Shaping is turned on just for the cases that bring features, so the other refusals are seen
  // with shaping off.
  r.shaping = c.features[0] != '\0';
  r.shape.features = c.features;
  SheetPlan plan = plan_sheet(*font, r);
  ASSERT_TRUE(plan.stopped());
  EXPECT_EQ(plan.stop, SheetStop::kBadSetting);
  EXPECT_EQ(plan.refused, c.refused);
  EXPECT_FALSE(plan.refused_why.empty());
  // Having no blocks shows that the refusal came before any size was planned.
  EXPECT_TRUE(plan.blocks.empty());
}

// Each case has one setting the font cannot take, so the refused setting named in the plan can
// have only one cause. The same kind of setting appears for a static font and for a variable font
// that lacks the axis.
const RefusedCase kRefusedCases[] = {
    {"AxisOfAStaticFont", false, "wght=700", "", "", SheetSetting::kVariations},
    {"UnknownAxis", true, "zzzz=1", "", "", SheetSetting::kVariations},
    {"UnknownInstance", true, "", "No Such Style", "", SheetSetting::kInstance},
    {"MalformedFeatures", false, "", "", "kern,=", SheetSetting::kShaping},
};
INSTANTIATE_TEST_SUITE_P(Cases, Refused, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Plan, VariationsChangeThePicture) {
  // The request's axes reach the renderer: a bold design draws other pixels.
  auto light = open_font(variable_font());
  auto heavy = open_font(variable_font());
  SheetRequest r = request_of("Hamburg", {40});
  r.variations = "wght=100";
  SheetPlan a, b;
  RgbImagePtr thin = make_picture(*light, &a, r, kSheetBackgroundColor);
  r.variations = "wght=900";
  RgbImagePtr thick = make_picture(*heavy, &b, r, kSheetBackgroundColor);
  // Both must exist before they are compared, because same_pixels also reports false for a missing
  // picture and the test would then pass without any drawing.
  ASSERT_TRUE(thin && thick);
  EXPECT_FALSE(same_pixels(thin.get(), thick.get()));
}

TEST(Plan, ProgressCountsAllSizesAndCancels) {
  auto font = open_font(ttf_font());
  const SheetRequest r = request_of("a\nb\nc", {12, 16});
  std::vector<std::pair<size_t, size_t>> calls;
  // The callback runs once per line with the count done so far, starting at 1, against the total
  // over all sizes: three lines at two sizes give 6, and the count does not start again at the
  // second size. Returning true lets the work go on.
  SheetPlan plan = plan_sheet(*font, r, [&](size_t done, size_t all) {
    calls.emplace_back(done, all);
    return true;
  });
  ASSERT_FALSE(plan.stopped());
  const std::vector<std::pair<size_t, size_t>> expected = {{1, 6}, {2, 6}, {3, 6},
                                                           {4, 6}, {5, 6}, {6, 6}};
  EXPECT_EQ(calls, expected);

  RgbImagePtr picture = new_picture(plan, kSheetBackgroundColor);
  ASSERT_TRUE(picture);
  size_t seen = 0;
  // The callback returns true for the first three lines and false on the fourth, which cancels the
  // drawing. The stop is recorded in the plan itself, so the plan cannot be used for another try.
  EXPECT_FALSE(draw_sheet(*font, &plan, picture.get(), [&](size_t, size_t) { return ++seen < 4; }));
  EXPECT_EQ(plan.stop, SheetStop::kCancelled);
  EXPECT_EQ(plan.stop_block, 1u);  // the fourth line is the second size's first
  EXPECT_FALSE(draw_sheet(*font, &plan, picture.get()));  // a stopped plan draws nothing
}

}  // namespace
