// The sheet module: the size field's truncation, the guide geometry as
// numbers, and the composition with a real font (no display needed).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "box_compare.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "test_helpers.h"
#include "textutil/text.h"

namespace {

// ---------------------------------------------------------------------------
// The size field's value

struct SizeCase {
  double value;
  int size;
};

class SizeFromValueTest : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeFromValueTest, Truncates) {
  EXPECT_EQ(size_from_value(GetParam().value), GetParam().size);
}

const SizeCase kSizeCases[] = {
    {40.0, 40},        {40.9, 40},       // toward zero, not rounded
    {12.7, 12},        {-5.7, -5},       // toward zero for negative values too
    {1e9, 1000000000}, {1e10, INT_MAX},  // beyond the int range: saturated, not undefined
    {-1e10, INT_MIN},  {INFINITY, INT_MAX}, {NAN, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, SizeFromValueTest, testing::ValuesIn(kSizeCases));

// ---------------------------------------------------------------------------
// Guide geometry as numbers

struct GuideCase {
  const char* name;
  TextRect measured;
  int size;
  GuideBox outer, text_area;
  int baseline_y, baseline_x0, baseline_x1;
};

void PrintTo(const GuideCase& c, std::ostream* os) { *os << c.name; }

class LineGuidesTest : public testing::TestWithParam<GuideCase> {};

TEST_P(LineGuidesTest, Numbers) {
  const GuideCase& c = GetParam();
  const LineGuides g = line_guides(c.measured, c.size);
  EXPECT_EQ(g.outer, c.outer);
  EXPECT_EQ(g.text_area, c.text_area);
  EXPECT_EQ(g.baseline_y, c.baseline_y);
  EXPECT_EQ(g.baseline_x0, c.baseline_x0);
  EXPECT_EQ(g.baseline_x1, c.baseline_x1);
}

const GuideCase kGuideCases[] = {
    // 100 x 50 measured: a 120 x 70 line image; its border ends at 119, 69;
    // the text area frames columns 10..109 and rows 10..59; the baseline
    // row lies 40 rows below the text's top, between the margins.
    {"Typical", {0, 0, 100, 50}, 40, {0, 0, 119, 69}, {10, 10, 99, 49}, 49, 10, 109},
    // One pixel measured: frames of 21 x 21 and 1 x 1.
    {"OnePixel", {0, 0, 1, 1}, 8, {0, 0, 20, 20}, {10, 10, 0, 0}, 17, 10, 10},
    // A size below the renderer's own floor still places the row by the
    // size given.
    {"SmallSize", {0, 0, 30, 12}, 5, {0, 0, 49, 31}, {10, 10, 29, 11}, 14, 10, 39},
    // A box that does not start at the origin: its position counts in the
    // corner and again in the extents of every frame.
    {"OffsetBox", {3, 4, 10, 20}, 12, {3, 4, 32, 43}, {13, 14, 12, 23}, 25, 13, 22},
    // A size far past the image: the row lies outside and is clipped when
    // drawn; the sum saturates instead of wrapping.
    {"HugeSize", {0, 0, 10, 10}, INT_MAX, {0, 0, 29, 29}, {10, 10, 9, 9}, INT_MAX, 10, 19},
};
INSTANTIATE_TEST_SUITE_P(Cases, LineGuidesTest, testing::ValuesIn(kGuideCases),
                         [](const testing::TestParamInfo<GuideCase>& i) {
                           return std::string(i.param.name);
                         });

struct FrameCase {
  const char* name;
  TextRect drawn;
  GuideBox frame;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class RenderedFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(RenderedFrameTest, Numbers) {
  const GuideBox f = rendered_frame(GetParam().drawn);
  EXPECT_EQ(f, GetParam().frame);
}

const FrameCase kFrameCases[] = {
    // The drawn box at the margin: the frame starts there, and its far
    // corner lands at 2 * 10 + 100 - 1, kLineMargin beyond the drawn pixels.
    {"AtTheMargin", {10, 10, 100, 50}, {10, 10, 109, 59}},
    {"AtTheOrigin", {0, 0, 5, 7}, {0, 0, 4, 6}},
    // An empty box: extents of its position less one.
    {"Empty", {10, 10, 0, 0}, {10, 10, 9, 9}},
    // A box reaching past the int range: the extents saturate.
    {"PastTheIntRange", {10, 10, INT_MAX, 2}, {10, 10, INT_MAX, 11}},
};
INSTANTIATE_TEST_SUITE_P(Cases, RenderedFrameTest, testing::ValuesIn(kFrameCases),
                         [](const testing::TestParamInfo<FrameCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Sheet composition with a real font

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& os, const Rgba& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

Rgba pixel(const RgbImage* img, int x, int y) {
  const unsigned char* p = img->pixels() + (y * img->w() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The guide blend of the image toolkit: colour channels mixed by the guide's
// alpha in single precision, the pixel's alpha replaced by the guide's.
Rgba blend(Rgba p, uint32_t color) {
  const float k = 1.0f / 255.0f;
  float a = static_cast<float>(color & 0xFF) * k, ia = 1.0f - a;
  auto mix = [&](int byte, unsigned c) {
    float cc = static_cast<float>(c) * a;
    float keep = static_cast<float>(byte) * ia;
    return static_cast<int>(keep + cc);
  };
  return {mix(p.r, color >> 24), mix(p.g, (color >> 16) & 0xFF), mix(p.b, (color >> 8) & 0xFF),
          static_cast<int>(color & 0xFF)};
}

const Rgba kBackground = {0x10, 0x10, 0x10, 0x7F};

class SheetTest : public testing::Test {
 protected:
  void SetUp() override {
    bytes = testing_helpers::read_file(testing_helpers::ttf_font());
    ASSERT_FALSE(bytes.empty());
    font = std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    ASSERT_TRUE(font->loaded());
  }

  std::vector<unsigned char> bytes;
  std::unique_ptr<FontRenderer> font;
};

// One line image checked guide by guide. The text starts with a space, so
// that the first columns of the text area carry no ink, and is long enough
// that the widened measurement leaves the frames apart.
TEST_F(SheetTest, LineImageCarriesItsGuides) {
  const int size = 40;
  SheetLines lines = make_sheet_lines(*font, " Hgxyz Hgxyz", size, false, false);
  ASSERT_FALSE(lines.stopped());
  ASSERT_EQ(lines.lines.size(), 1u);
  const SheetLine& line = lines.lines[0];
  const RgbImage* img = line.image.get();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->d(), 4);

  // 20 pixels larger than the measured box in each direction.
  EXPECT_EQ(line.measured.x, 0);
  EXPECT_EQ(line.measured.y, 0);
  const int W = line.measured.w + 20, H = line.measured.h + 20;
  EXPECT_EQ(img->w(), W);
  EXPECT_EQ(img->h(), H);
  EXPECT_EQ(line.width, static_cast<uint32_t>(W));
  EXPECT_EQ(line.height, static_cast<uint32_t>(H));
  EXPECT_EQ(lines.max_width, line.width);
  EXPECT_EQ(lines.sum_height, line.height);

  ASSERT_TRUE(line.rendered_ok);
  EXPECT_EQ(line.rendered.x, 10);
  EXPECT_EQ(line.rendered.y, 10);
  // The text's origin is the point it was drawn from; the red baseline row
  // lies just above the first row below the baseline.
  EXPECT_EQ(line.top, 0u);
  EXPECT_EQ(line.origin_x, 10);
  EXPECT_EQ(line.origin_y, 10);
  EXPECT_EQ(line.baseline_y, 10 + size);
  const int rw = line.rendered.w, rh = line.rendered.h;
  // The frames must lie apart for the checks below to tell them apart.
  ASSERT_LT(rw + 19, W - 1);
  ASSERT_NE(rw + 19, W - 11);
  ASSERT_NE(rh + 19, H - 11);

  const Rgba outer = blend(kBackground, kOuterFrameColor);
  const Rgba green = blend(kBackground, kTextAreaColor);
  // Outer frame: the image's border.
  EXPECT_EQ(pixel(img, 0, 0), outer);
  EXPECT_EQ(pixel(img, W - 1, 0), outer);
  EXPECT_EQ(pixel(img, 0, H - 1), outer);
  EXPECT_EQ(pixel(img, W - 1, H - 1), outer);
  EXPECT_EQ(pixel(img, W - 1, 5), outer);
  EXPECT_EQ(pixel(img, 5, H - 1), outer);
  EXPECT_EQ(pixel(img, 5, 5), kBackground);

  // Baseline row at y = size + 9, starting at x = 10 (the leading space
  // keeps ink away from these columns); the rows beside it are bare.
  for (int x = 11; x < 20; ++x) {
    EXPECT_EQ(pixel(img, x, size + 9), outer) << "x " << x;
    EXPECT_EQ(pixel(img, x, size + 8), kBackground) << "x " << x;
    EXPECT_EQ(pixel(img, x, size + 10), kBackground) << "x " << x;
  }
  EXPECT_EQ(pixel(img, 15, line.baseline_y - 1), outer) << "the reported baseline";
  EXPECT_EQ(pixel(img, W - 11, size + 9), blend(outer, kTextAreaColor));  // its last pixel
  EXPECT_EQ(pixel(img, W - 10, size + 9), kBackground);                   // and no further

  // Text-area frame, corners (10, 10) and (W - 11, H - 11); the drawn box's
  // frame shares its top-left corner.
  EXPECT_EQ(pixel(img, 10, 10), blend(green, kRenderedBoxColor));
  EXPECT_EQ(pixel(img, W - 11, 15), green);
  EXPECT_EQ(pixel(img, W - 11, H - 11), green);
  EXPECT_EQ(pixel(img, W - 12, H - 12), kBackground);

  // The drawn box's frame has its far corner at (2x + w - 1, 2y + h - 1),
  // ten pixels beyond the box itself.
  // Beyond the text only the outer frame can lie under it.
  auto bare = [&](int x, int y) { return x == W - 1 || y == H - 1 ? outer : kBackground; };
  EXPECT_EQ(pixel(img, rw + 19, rh + 19), blend(bare(rw + 19, rh + 19), kRenderedBoxColor));
  EXPECT_EQ(pixel(img, rw + 19, 15), blend(kBackground, kRenderedBoxColor));
  EXPECT_EQ(pixel(img, rw + 20, 15), bare(rw + 20, 15));  // the frame ends there
  if (rh + 20 < H) {
    EXPECT_EQ(pixel(img, rw + 19, rh + 20), bare(rw + 19, rh + 20));
  }

  // Some ink: white text adds up to bright pixels inside the text area.
  int bright = 0;
  for (int y = 10; y < H - 10; ++y)
    for (int x = 10; x < W - 10; ++x) bright += pixel(img, x, y).r >= 250;
  EXPECT_GT(bright, 50);
}

// The line images, made one by one as the Render command makes them and
// stacked with the image toolkit, against the composition's sheet.
RgbImage* independent_sheet(FontRenderer& font, const std::vector<std::string>& lines, int size) {
  std::vector<RgbImage*> images;
  unsigned max_w = 0, sum_h = 0;
  for (const std::string& text : lines) {
    std::u16string wide = utf8_to_utf16(text.data(), text.size());
    font.setSize(size);
    font.setColor(0xFFFFFFFF);
    font.setBold(false);
    font.setItalic(false);
    TextRect m{0, 0, 0, 0};
    font.measureText(wide.c_str(), &m);
    int W = m.w + 20, H = m.h + 20;
    RgbImage* img = rgbimg_create(W, H, 4, 0x1010107F);
    rgbimg_draw_rect(img, 0, 0, W - 1, H - 1, 0xFF33336F);
    rgbimg_draw_line(img, 10, size + 9, W - 11, size + 9, 0xFF33336F);
    rgbimg_draw_rect(img, 10, 10, W - 21, H - 21, 0x33FF336F);
    if (font.renderText(&img, 10, 10, wide.c_str(), &m))
      rgbimg_draw_rect(img, m.x, m.y, m.x + m.w - 1, m.y + m.h - 1, 0xFF33FF6F);
    images.push_back(img);
    max_w = std::max(max_w, static_cast<unsigned>(W));
    sum_h += H;
  }
  RgbImage* sheet = rgbimg_create(max_w, sum_h, 4, 0x333333FF);
  int y = 0;
  for (RgbImage*& img : images) {
    rgbimg_draw_image(sheet, img, 0, y, 1.0f);
    y += img->h();
    rgbimg_discard(&img);
  }
  return sheet;
}

bool same_pixels(const RgbImage* a, const RgbImage* b) {
  if (a->w() != b->w() || a->h() != b->h() || a->d() != b->d()) return false;
  return std::memcmp(a->pixels(), b->pixels(), static_cast<size_t>(a->w()) * a->h() * a->d()) == 0;
}

bool same_rect(const TextRect& a, const TextRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

struct StackCase {
  const char* text;
  std::vector<std::string> lines;  // the non-empty lines, in order
};

class SheetStackTest : public SheetTest, public testing::WithParamInterface<StackCase> {};

TEST_P(SheetStackTest, StacksTheLineImagesTopToBottom) {
  SheetLines lines;
  RgbImagePtr sheet =
      make_sheet(*font, GetParam().text, 40, false, false, kSheetBackgroundColor, &lines);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(lines.lines.size(), GetParam().lines.size());
  unsigned max_w = 0, sum_h = 0;
  for (const SheetLine& line : lines.lines) {
    EXPECT_EQ(line.image.get(), nullptr);  // released once stacked
    EXPECT_EQ(line.top, sum_h) << "each line starts where the ones above end";
    EXPECT_EQ(line.baseline_y, 50) << "size 40 below the margin";
    max_w = std::max(max_w, line.width);
    sum_h += line.height;
  }
  EXPECT_EQ(static_cast<unsigned>(sheet->w()), max_w);
  EXPECT_EQ(static_cast<unsigned>(sheet->h()), sum_h);

  RgbImage* expected = independent_sheet(*font, GetParam().lines, 40);
  EXPECT_TRUE(same_pixels(sheet.get(), expected));
  rgbimg_discard(&expected);
}

// The window's two phases and the one-line-image-at-a-time road of
// make_sheet give the very same sheet and the same line metrics.
TEST_P(SheetStackTest, TwoPhasesMakeTheSameSheet) {
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    SheetLines streamed;
    RgbImagePtr sheet =
        make_sheet(*font, GetParam().text, 30, bold, !bold, kSheetBackgroundColor, &streamed);
    SheetLines phased = make_sheet_lines(*font, GetParam().text, 30, bold, !bold);
    RgbImagePtr composed = compose_sheet(phased, kSheetBackgroundColor);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(composed, nullptr);
    EXPECT_TRUE(same_pixels(sheet.get(), composed.get()));
    ASSERT_EQ(streamed.lines.size(), phased.lines.size());
    for (size_t i = 0; i < phased.lines.size(); ++i) {
      EXPECT_EQ(streamed.lines[i].piece, phased.lines[i].piece);
      EXPECT_TRUE(same_rect(streamed.lines[i].measured, phased.lines[i].measured));
      EXPECT_EQ(streamed.lines[i].rendered_ok, phased.lines[i].rendered_ok);
      EXPECT_TRUE(same_rect(streamed.lines[i].rendered, phased.lines[i].rendered));
      EXPECT_EQ(streamed.lines[i].height, phased.lines[i].height);
    }
  }
}

const StackCase kStackCases[] = {
    // Two lines with an empty one between: no gap, the first above the second.
    {"Hello\n\nWy AV", {"Hello", "Wy AV"}},
    // A trailing newline changes nothing.
    {"Hello\n\nWy AV\n", {"Hello", "Wy AV"}},
    // A wide line widens the sheet; the narrow one stays left-aligned.
    {"i\nThe quick brown fox", {"i", "The quick brown fox"}},
    // Characters outside ASCII, an invalid byte and a character above U+FFFF.
    {"\xD0\x9F\xE3\x83\x95\n\x93q\x94 \xF0\x9F\x98\x80",
     {"\xD0\x9F\xE3\x83\x95", "\x93q\x94 \xF0\x9F\x98\x80"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, SheetStackTest, testing::ValuesIn(kStackCases));

// Opaque parts, as the sheets of a waterfall are, come out of the stack
// byte for byte: every byte value in every colour channel, over an opaque
// and a translucent background; the background shows right of a narrower
// part and below the last one, and a null part leaves no gap.
TEST(StackImages, OpaquePartsComeOutUnchanged) {
  for (uint32_t background : {0x333333FFu, 0x12345678u}) {
    std::vector<RgbImagePtr> parts;
    std::vector<std::vector<unsigned char>> bytes;
    for (unsigned width : {256u, 100u}) {
      RgbImagePtr part(rgbimg_create(width, 2, 4, 0x000000FF));
      ASSERT_NE(part, nullptr);
      unsigned char* p = part->pixels();
      for (unsigned i = 0; i < width * 2; ++i) {
        p[i * 4] = static_cast<unsigned char>(i);
        p[i * 4 + 1] = static_cast<unsigned char>(255 - i);
        p[i * 4 + 2] = static_cast<unsigned char>(i * 7);
      }
      bytes.emplace_back(p, p + width * 2 * 4);
      parts.push_back(std::move(part));
      parts.push_back(nullptr);
    }
    RgbImagePtr stack = stack_images(std::move(parts), 256, 5, background);
    ASSERT_NE(stack, nullptr);
    const unsigned char* s = stack->pixels();
    EXPECT_EQ(std::memcmp(s, bytes[0].data(), bytes[0].size()), 0);
    const unsigned char bg[4] = {static_cast<unsigned char>(background >> 24),
                                 static_cast<unsigned char>(background >> 16),
                                 static_cast<unsigned char>(background >> 8),
                                 static_cast<unsigned char>(background)};
    for (unsigned y = 2; y < 5; ++y) {
      for (unsigned x = 0; x < 256; ++x) {
        const unsigned char* px = s + (y * 256 + x) * 4;
        if (y < 4 && x < 100) {
          EXPECT_EQ(std::memcmp(px, &bytes[1][((y - 2) * 100 + x) * 4], 4), 0) << x << "," << y;
        } else {
          EXPECT_EQ(std::memcmp(px, bg, 4), 0) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(SheetTest, PieceIndicesSkipEmptyLines) {
  SheetLines lines = make_sheet_lines(*font, "\nab\n\ncd", 20, false, false);
  EXPECT_EQ(lines.pieces, 4u);
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[0].piece, 1u);
  EXPECT_EQ(lines.lines[1].piece, 3u);
}

TEST_F(SheetTest, OnlyNewlinesMakeNoSheet) {
  SheetLines lines;
  EXPECT_EQ(make_sheet(*font, "\n\n", 40, false, false, kSheetBackgroundColor, &lines), nullptr);
  EXPECT_FALSE(lines.stopped());
  EXPECT_EQ(lines.pieces, 2u);
  EXPECT_TRUE(lines.lines.empty());
}

// A line of only a space measures zero wide: it is left out like an empty
// line, and the lines around it make the sheet.
TEST_F(SheetTest, InvisibleLineIsLeftOut) {
  SheetLines lines = make_sheet_lines(*font, "Hello\n \nWorld", 40, false, false);
  EXPECT_FALSE(lines.stopped());
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[0].piece, 0u);
  EXPECT_EQ(lines.lines[1].piece, 2u);
  EXPECT_EQ(lines.lines[1].top, lines.lines[0].height);
  RgbImagePtr sheet = compose_sheet(lines, kSheetBackgroundColor);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(sheet->h()), lines.lines[0].height + lines.lines[1].height);
}

TEST_F(SheetTest, FacelessFontStopsAtTheFirstLine) {
  const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  FontRenderer faceless(junk, sizeof junk, 0);
  SheetLines lines = make_sheet_lines(faceless, "\nHello", 40, false, false);
  EXPECT_EQ(lines.stop, SheetStop::kUnmeasurable);
  EXPECT_EQ(lines.stop_piece, 1u);
}

// Sizes whose line images cannot exist: the run ends with nothing allocated
// and nothing leaked (the sanitizer build checks the latter).
struct HugeCase {
  const char* text;
  int size;
  SheetStop stop;
};

class HugeSheetTest : public SheetTest, public testing::WithParamInterface<HugeCase> {};

TEST_P(HugeSheetTest, EndsWithoutASheet) {
  SheetLines lines;
  EXPECT_EQ(make_sheet(*font, GetParam().text, GetParam().size, false, false, kSheetBackgroundColor,
                       &lines),
            nullptr);
  EXPECT_EQ(lines.stop, GetParam().stop);
  for (const SheetLine& line : lines.lines) EXPECT_EQ(line.image.get(), nullptr);
}

const HugeCase kHugeCases[] = {
    // A line image whose byte count does not fit 32 bits.
    {"Hello", 100000, SheetStop::kLineTooLarge},
    // One narrow glyph that fits 32 bits (6804 x 100020 x 4) but not the
    // memory budget: it must not take gigabytes.
    {".", 100000, SheetStop::kLineTooLarge},
    {"Hello", 1000000000, SheetStop::kLineTooLarge},
    {"ab\nHello", INT_MAX, SheetStop::kLineTooLarge},
    // Negative sizes wrap to huge unsigned ones in the renderer, whose
    // boxes pass the range of a measurement.
    {"Hello", -5, SheetStop::kLineTooLarge},
};
INSTANTIATE_TEST_SUITE_P(Cases, HugeSheetTest, testing::ValuesIn(kHugeCases));

// Many lines of which each fits, but the Render's peak (the sheet, the
// largest line image and glyph, the encoder's rows and reserve) would pass
// the memory budget: the run stops at the line that would overflow it, in
// both roads, the window's phases holding their line images besides.
struct BudgetCase {
  const char* name;
  bool phased;  // make_sheet_lines, whose line images wait for the sheet
};

class SheetBudgetTest : public SheetTest, public testing::WithParamInterface<BudgetCase> {};

TEST_P(SheetBudgetTest, StopsAtTheLine) {
  std::string text(60, 'W');
  for (int i = 0; i < 1600; ++i) text += "\nW";
  SheetLines lines = GetParam().phased ? make_sheet_lines(*font, text, 100, false, false)
                                       : measure_sheet_lines(*font, text, 100, false, false);
  ASSERT_EQ(lines.stop, SheetStop::kSheetTooLarge);
  ASSERT_FALSE(lines.lines.empty());
  uint64_t max_w = 0, sum_h = 0, held = 0;
  for (const SheetLine& line : lines.lines) {
    EXPECT_EQ(line.image.get(), nullptr);
    max_w = std::max<uint64_t>(max_w, line.width);
    sum_h += line.height;
    held += uint64_t{line.width} * line.height * 4;
  }
  if (!GetParam().phased) held = 0;
  // The lines before the stop still fit; the stopping line would not.
  const uint64_t before = render_peak_bytes(max_w, sum_h, lines.largest_line, lines.largest_glyph);
  EXPECT_LE(before + held, kRenderBudgetBytes);
  const uint64_t h = static_cast<uint64_t>(lines.stop_measured.h) + 20;
  const uint64_t after =
      render_peak_bytes(max_w, sum_h + h, lines.largest_line, lines.largest_glyph);
  EXPECT_GT(after + held, kRenderBudgetBytes);
  EXPECT_EQ(lines.stop_bytes, after + held);
  EXPECT_EQ(lines.stop_piece, lines.lines.size());
  EXPECT_NE(stop_reason(lines, 100).find("memory budget"), std::string::npos);
}

const BudgetCase kBudgetCases[] = {{"OneAtATime", false}, {"Phased", true}};
INSTANTIATE_TEST_SUITE_P(Cases, SheetBudgetTest, testing::ValuesIn(kBudgetCases),
                         [](const testing::TestParamInfo<BudgetCase>& info) {
                           return std::string(info.param.name);
                         });

// A line image that fits 32 bits but not the memory the process may use:
// new[] throws, and the run ends as for a line that cannot be allocated.
// Runs in a fresh child process whose address space is capped; the address
// sanitizer's allocator reports a failed allocation instead of throwing.
#if !defined(__SANITIZE_ADDRESS__)
void RunUnderMemoryCap() {
  std::vector<unsigned char> bytes = testing_helpers::read_file(testing_helpers::ttf_font());
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  if (!font.loaded()) std::exit(2);
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%ld", &pages) != 1) std::exit(3);
  std::fclose(statm);
  rlimit cap;
  cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::exit(4);
  // About 360 MB for the one line image at 10000 pixels.
  SheetLines lines = make_sheet_lines(font, "H", 10000, false, false);
  std::exit(lines.stop == SheetStop::kNoMemory && lines.lines.empty() ? 0 : 1);
}
#endif

TEST(SheetMemory, FailedAllocationEndsTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator does not throw std::bad_alloc";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunUnderMemoryCap(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
