// Text as fonts set it: lines that show nothing, marks above the size,
// bottom-to-top lines of several scripts, and named instances with
// negative coordinates, each against what an independent reader says.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "textutil/text.h"
#include "test_helpers.h"

namespace {

std::unique_ptr<FontRenderer> open_font(const std::string& path, unsigned pixels, bool shaped) {
  const std::vector<unsigned char> bytes = testing_helpers::read_file(path);
  EXPECT_FALSE(bytes.empty()) << path;
  auto f = std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  EXPECT_TRUE(f->loaded()) << path;
  f->setSize(pixels);
  f->setShaping(shaped);
  return f;
}

// A grey image of the line drawn at (10, 10), one byte a pixel, with the
// box of its ink.
struct Drawn {
  int w = 0, h = 0;
  std::vector<unsigned char> pixels;
  TextRect measured{}, rendered{};
  int inkLeft = INT_MAX, inkTop = INT_MAX, inkRight = INT_MIN, inkBottom = INT_MIN;
  bool inked() const { return inkRight >= inkLeft; }
};

// The line measured, then drawn into an image `pad` pixels larger than the
// measurement on every side (so that ink outside the box still lands).
Drawn draw_line(FontRenderer& f, const std::u16string& text, int pad = 200) {
  Drawn d;
  EXPECT_TRUE(f.measureText(text.c_str(), &d.measured));
  d.w = d.measured.w + 2 * pad;
  d.h = d.measured.h + 2 * pad;
  d.pixels.assign(static_cast<size_t>(d.w) * d.h, 0);
  RgbImage image(d.pixels.data(), d.w, d.h, 1);
  RgbImage* img = &image;
  EXPECT_TRUE(f.renderText(&img, pad, pad, text.c_str(), &d.rendered));
  for (int y = 0; y < d.h; ++y) {
    for (int x = 0; x < d.w; ++x) {
      if (d.pixels[static_cast<size_t>(y) * d.w + x] == 0) continue;
      d.inkLeft = std::min(d.inkLeft, x - pad);
      d.inkRight = std::max(d.inkRight, x - pad + 1);
      d.inkTop = std::min(d.inkTop, y - pad);
      d.inkBottom = std::max(d.inkBottom, y - pad + 1);
    }
  }
  return d;
}

// ---------------------------------------------------------------------------
// Lines that show nothing

struct InvisibleCase {
  const char* text;  // UTF-8
  const char* why;
};

// Each is mapped by DejaVu Sans to a glyph without ink, or (shaped) hidden
// by the shaper as a default-ignorable character.
const InvisibleCase kInvisible[] = {
    {" ", "space"}, {"   ", "spaces"}, {"\u200B", "zwsp"},
    {"\u202E", "rlo"}, {"\u200E", "lrm"},   {" \u2060 ", "wj"},
};

class InvisibleLine : public testing::TestWithParam<std::tuple<InvisibleCase, bool>> {};

// Measured 0 wide in either way of setting, drawn without a pixel, and left
// out of the sheet like an empty line, between two lines that show.
TEST_P(InvisibleLine, ZeroWide) {
  const InvisibleCase& c = std::get<0>(GetParam());
  auto f = open_font(testing_helpers::ttf_font(), 40, std::get<1>(GetParam()));
  const std::string text = c.text;
  Drawn d = draw_line(*f, utf8_to_utf16(text.data(), text.size()), 20);
  EXPECT_EQ(d.measured.w, 0);
  EXPECT_FALSE(d.inked());
  SheetLines lines = measure_sheet_lines(*f, "ab\n" + text + "\ncd", 40, false, false);
  EXPECT_FALSE(lines.stopped());
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[0].piece, 0u);
  EXPECT_EQ(lines.lines[1].piece, 2u);
}

INSTANTIATE_TEST_SUITE_P(Lines, InvisibleLine,
                         testing::Combine(testing::ValuesIn(kInvisible), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<InvisibleCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).why) +
                                  (std::get<1>(info.param) ? "_shaped" : "_plain");
                         });

// U+061C, which DejaVu Sans lacks: shaped, it is hidden like any bidi
// control; plain, it is the missing-glyph box, which shows.
TEST(InvisibleLine, ArabicLetterMarkShapedOnly) {
  auto shaped = open_font(testing_helpers::ttf_font(), 40, true);
  EXPECT_EQ(draw_line(*shaped, u"\u061C", 20).measured.w, 0);
  auto plain = open_font(testing_helpers::ttf_font(), 40, false);
  Drawn d = draw_line(*plain, u"\u061C", 20);
  EXPECT_GT(d.measured.w, 0);
  EXPECT_TRUE(d.inked());
}

// A text of nothing but such lines has no line to show; the runs do not
// stop, so the callers say "nothing to draw" rather than naming a line.
TEST(InvisibleLine, TextOfOnlySpacesHasNoLine) {
  for (bool shaped : {false, true}) {
    auto f = open_font(testing_helpers::ttf_font(), 40, shaped);
    SheetLines lines = measure_sheet_lines(*f, " \n\n   \n", 40, false, false);
    EXPECT_FALSE(lines.stopped());
    EXPECT_TRUE(lines.lines.empty());
    EXPECT_EQ(new_sheet(lines, kSheetBackgroundColor), nullptr);
  }
}

// Trailing spaces add no width, leading ones move the ink along: the box
// runs from the line's start to its last ink.
TEST(InvisibleLine, SpacesAroundInk) {
  for (bool shaped : {false, true}) {
    auto f = open_font(testing_helpers::ttf_font(), 40, shaped);
    f->setBoldStrength(1.0f);
    const Drawn bare = draw_line(*f, u"x");
    const Drawn trailing = draw_line(*f, u"x   ");
    const Drawn leading = draw_line(*f, u"  x");
    EXPECT_EQ(trailing.measured.w, bare.measured.w) << shaped;
    EXPECT_GT(leading.measured.w, bare.measured.w) << shaped;
    // The box's last column may hold no coverage.
    for (const Drawn* d : {&bare, &trailing, &leading}) {
      EXPECT_LE(d->inkRight, d->measured.w) << shaped;
      EXPECT_GE(d->inkRight, d->measured.w - 1) << shaped;
    }
  }
}

// ---------------------------------------------------------------------------
// Marks above the size

struct MarksCase {
  const char* (*font)();
  const char* text;  // UTF-8
  bool flatBase;     // its lowest ink stands on the baseline
  const char* why;
};

const MarksCase kMarks[] = {
    // ٱللَّٰهِ: the dagger alef rises far above the size.
    {testing_helpers::arabic_font, "\u0671\u0644\u0644\u0651\u064E\u0670\u0647\u0650", false,
     "allah"},
    // Z with ten stacked marks, above and below (FreeSerif has them all).
    {testing_helpers::otf_font,
     "Z\u0351\u036B\u0343\u036A\u0302\u036B\u033D\u034F\u0334\u0319\u0324", false, "zalgo"},
    // The same marks above only: Z still stands on the baseline.
    {testing_helpers::otf_font, "Z\u0351\u036B\u0343\u036A\u0302\u036B\u033D", true,
     "z_above"},
    {testing_helpers::ttf_font, "\u1ED6\u1EA4", false, "vietnamese"},
    {testing_helpers::ttf_font, "\u1EA4\u1EA6\u1EAA", true, "a_circumflex"},
    // Thai tone marks over vowels above, and a stack of four; round
    // bottoms overshoot the baseline.
    {testing_helpers::thai_font, "\u0E17\u0E35\u0E48\u0E1B\u0E31\u0E49\u0E19", false, "thai"},
    {testing_helpers::thai_font, "\u0E1F\u0E49\u0E49\u0E49\u0E49", false, "thai_stack"},
};

class MarksAbove : public testing::TestWithParam<std::tuple<MarksCase, unsigned>> {};

// The shaped box holds every pixel drawn, growing upwards just far enough;
// the baseline lies where the glyphs stand, and the sheet's guide with it.
TEST_P(MarksAbove, BoxHoldsTheInk) {
  const MarksCase& c = std::get<0>(GetParam());
  const unsigned pixels = std::get<1>(GetParam());
  auto f = open_font(c.font(), pixels, true);
  f->setBoldStrength(1.0f);
  const std::string text = c.text;
  const std::u16string wide = utf8_to_utf16(text.data(), text.size());
  const Drawn d = draw_line(*f, wide);
  ASSERT_TRUE(d.inked());
  EXPECT_EQ(f->lastMissing(), 0u);
  // Inside the measured box, which the drawn box matches.
  EXPECT_GE(d.inkLeft, 0);
  EXPECT_GE(d.inkTop, 0);
  EXPECT_LE(d.inkRight, d.measured.w);
  EXPECT_LE(d.inkBottom, d.measured.h);
  EXPECT_EQ(d.rendered.h, d.measured.h);
  EXPECT_EQ(d.rendered.w, d.measured.w);
  const int baseline = static_cast<int>(f->lastBaseline());
  EXPECT_GE(baseline, static_cast<int>(pixels));
  // Grown no further than the ink (the box's top row may hold no coverage).
  if (baseline > static_cast<int>(pixels)) {
    EXPECT_LE(d.inkTop, 1);
  }
  if (c.flatBase) {
    EXPECT_EQ(d.inkBottom, baseline);
  }

  // The sheet puts its baseline guide on the row above that baseline.
  SheetLines lines = measure_sheet_lines(*f, text, static_cast<int>(pixels), false, false);
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0].baseline_y, kLineMargin + baseline);
}

INSTANTIATE_TEST_SUITE_P(Texts, MarksAbove,
                         testing::Combine(testing::ValuesIn(kMarks),
                                          testing::Values(12u, 40u, 100u)),
                         [](const testing::TestParamInfo<std::tuple<MarksCase, unsigned>>& info) {
                           return std::string(std::get<0>(info.param).why) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The fault as seen: at 40 px the ink of ٱللَّٰهِ rises 57.9 px above the
// baseline, so its line's baseline lies that far below the top.
TEST(MarksAboveSize, AllahAt40) {
  auto f = open_font(testing_helpers::arabic_font(), 40, true);
  const Drawn d = draw_line(*f, u"\u0671\u0644\u0644\u0651\u064E\u0670\u0647\u0650");
  EXPECT_GE(f->lastBaseline(), 57u);
  EXPECT_LE(f->lastBaseline(), 59u);
  EXPECT_GE(d.inkTop, 0);
}

// ---------------------------------------------------------------------------
// Positions against hb-shape, HarfBuzz's own tool

// The output of a shell command; empty when it fails.
std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  return pclose(p) == 0 ? out : std::string();
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// hb-shape's text form without glyph names: [gid=cluster@x,y+xa,ya|...],
// the offsets and the y advance only where they are not 0.
std::vector<ShapedGlyph> parse_hb_shape(const std::string& out) {
  std::vector<ShapedGlyph> glyphs;
  const char* p = out.c_str();
  if (*p != '[') return glyphs;
  ++p;
  while (*p && *p != ']') {
    ShapedGlyph g{0, 0, 0, 0, 0, 0};
    char* end = nullptr;
    g.glyph = static_cast<uint32_t>(std::strtoul(p, &end, 10));
    if (*end != '=') return {};
    g.cluster = static_cast<uint32_t>(std::strtoul(end + 1, &end, 10));
    if (*end == '@') {
      g.xOffset = static_cast<int32_t>(std::strtol(end + 1, &end, 10));
      if (*end != ',') return {};
      g.yOffset = static_cast<int32_t>(std::strtol(end + 1, &end, 10));
    }
    if (*end != '+') return {};
    g.xAdvance = static_cast<int32_t>(std::strtol(end + 1, &end, 10));
    if (*end == ',') g.yAdvance = static_cast<int32_t>(std::strtol(end + 1, &end, 10));
    glyphs.push_back(g);
    p = *end == '|' ? end + 1 : end;
  }
  return glyphs;
}

bool have_hb_shape() { return !command_output("command -v hb-shape").empty(); }

struct HbCase {
  const char* (*font)();
  long face;
  const char* text;  // UTF-8
  const char* direction;
  const char* why;
};

const char* wqy() { return testing_helpers::ttc_font(); }
const char* noto_cjk() { return testing_helpers::cjk_font(); }

// Mixed Han, kana and punctuation, set vertically; and horizontal lines,
// which the OpenType functions set as FreeType's callbacks did.
const HbCase kHbCases[] = {
    {wqy, 0, "縦書きのテスト、句読点。", "ttb", "wqy_ttb"},
    {wqy, 0, "縦書きのテスト、句読点。", "btt", "wqy_btt"},
    {wqy, 0, "「尊い」一二三ーカナ？", "ttb", "wqy_quotes_ttb"},
    {wqy, 0, "「尊い」一二三ーカナ？", "btt", "wqy_quotes_btt"},
    {noto_cjk, -1, "縦書きのテスト、句読点。", "ttb", "noto_ttb"},
    {noto_cjk, -1, "縦書きのテスト、句読点。", "btt", "noto_btt"},
    {noto_cjk, -1, "「尊い」一二三ーカナ？", "ttb", "noto_quotes_ttb"},
    {noto_cjk, -1, "「尊い」一二三ーカナ？", "btt", "noto_quotes_btt"},
    {testing_helpers::ttf_font, 0, "office AVATAR Yes, Tom.", "ltr", "dejavu"},
    {testing_helpers::serif_font, 0, "office AVATAR Yes, Tom.", "ltr", "liberation"},
    {testing_helpers::otf_font, 0, "office AVATAR Yes, Tom.", "ltr", "freeserif"},
    {testing_helpers::arabic_font, 0, "مرحبا بالعالم", "rtl", "arabic"},
    {wqy, 0, "縦書きのテスト、句読点。", "ltr", "wqy_ltr"},
};

class HbShapeSame : public testing::TestWithParam<std::tuple<HbCase, unsigned>> {};

// Glyph ids, clusters, offsets and advances equal hb-shape's, to 1/64 px.
TEST_P(HbShapeSame, Positions) {
  if (!have_hb_shape()) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
  const HbCase& c = std::get<0>(GetParam());
  const unsigned pixels = std::get<1>(GetParam());
  const long face = c.face < 0 ? testing_helpers::cjk_face() : c.face;
  const std::vector<unsigned char> bytes = testing_helpers::read_file(c.font());
  FontRenderer f(bytes.data(), static_cast<uint32_t>(bytes.size()), face);
  ASSERT_TRUE(f.loaded());
  f.setSize(pixels);
  f.setShaping(true);
  std::string error;
  ASSERT_TRUE(f.setShapeOptions(ShapeOptions{"", "", "", c.direction}, &error)) << error;
  const std::string text = c.text;
  std::vector<ShapedGlyph> got;
  ASSERT_TRUE(f.lineGlyphs(utf8_to_utf16(text.data(), text.size()).c_str(), &got));

  const std::string command = "hb-shape --no-glyph-names --direction=" + std::string(c.direction) +
                              " --font-size=" + std::to_string(pixels * 64) +
                              " --face-index=" + std::to_string(face) + " " + quoted(c.font()) +
                              " " + quoted(text);
  const std::vector<ShapedGlyph> want = parse_hb_shape(command_output(command));
  ASSERT_FALSE(want.empty()) << command;
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(i) + " of " + command);
    EXPECT_EQ(got[i].glyph, want[i].glyph);
    EXPECT_EQ(got[i].cluster, want[i].cluster);
    EXPECT_EQ(got[i].xOffset, want[i].xOffset);
    EXPECT_EQ(got[i].yOffset, want[i].yOffset);
    EXPECT_EQ(got[i].xAdvance, want[i].xAdvance);
    EXPECT_EQ(got[i].yAdvance, want[i].yAdvance);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, HbShapeSame,
                         testing::Combine(testing::ValuesIn(kHbCases),
                                          testing::Values(12u, 40u, 100u)),
                         [](const testing::TestParamInfo<std::tuple<HbCase, unsigned>>& info) {
                           return std::string(std::get<0>(info.param).why) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// Bottom to top, the line reads upwards whatever its scripts: the glyphs
// come last character first, in one descending run of clusters.
TEST(VerticalLines, BottomToTopReversesTheWholeLine) {
  const std::vector<unsigned char> bytes = testing_helpers::read_file(wqy());
  FontRenderer f(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  f.setSize(40);
  f.setShaping(true);
  std::string error;
  const std::u16string text = u"縦書きのテスト、句読点。";
  std::vector<ShapedGlyph> ttb, btt;
  ASSERT_TRUE(f.setShapeOptions(ShapeOptions{"", "", "", "ttb"}, &error));
  ASSERT_TRUE(f.lineGlyphs(text.c_str(), &ttb));
  ASSERT_TRUE(f.setShapeOptions(ShapeOptions{"", "", "", "btt"}, &error));
  ASSERT_TRUE(f.lineGlyphs(text.c_str(), &btt));
  ASSERT_EQ(btt.size(), text.size());
  ASSERT_EQ(ttb.size(), btt.size());
  for (size_t i = 0; i < btt.size(); ++i) {
    EXPECT_EQ(btt[i].cluster, text.size() - 1 - i);
    EXPECT_EQ(btt[i].glyph, ttb[ttb.size() - 1 - i].glyph);
  }
}

}  // namespace
