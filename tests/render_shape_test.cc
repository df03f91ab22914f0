// Shaped lines (render/shaper.h): against the plain path on the fixtures,
// glyph order, missing glyphs, features, directions, variations, hard lines,
// and the settings a kept line follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "render/FontRenderer.h"
#include "render_fixtures.h"

namespace {

using namespace render_fixtures;
using testing_helpers::fixture;
using testing_helpers::read_file;

std::unique_ptr<FontRenderer> shaped_font(const std::string& path, uint32_t size) {
  auto f = open_font(path);
  f->setShaping(true);
  f->setSize(size);
  return f;
}

std::vector<ShapedGlyph> glyphs_of(FontRenderer& f, const char16_t* text) {
  std::vector<ShapedGlyph> g;
  EXPECT_TRUE(f.lineGlyphs(text, &g));
  return g;
}

// On the fixture, whose legacy kerning HarfBuzz applies too and whose edges
// fall on whole pixels at 32 px, a shaped line is the plain line, byte for
// byte: the same glyphs at the same places with the same blend and style.
struct SameAsPlainCase {
  const char16_t* text;
  bool bold, italic;
  const char* why;
};

class ShapedFixture : public testing::TestWithParam<SameAsPlainCase> {};

TEST_P(ShapedFixture, AsPlain) {
  const SameAsPlainCase& c = GetParam();
  auto f = open_font(rects_font());
  f->setSize(32);
  f->setColor(0xE0A06090u);
  f->setBold(c.bold);
  f->setItalic(c.italic);
  GuardedImage plain(90, 70, 4, {16, 32, 48, 64}), shaped(90, 70, 4, {16, 32, 48, 64});
  TextRect rp{}, rs{};
  ASSERT_TRUE(f->renderText(plain.image(), 3, 5, c.text, &rp));
  f->setShaping(true);
  ASSERT_TRUE(f->renderText(shaped.image(), 3, 5, c.text, &rs));
  EXPECT_EQ(shaped.bytes(), plain.bytes());
  EXPECT_EQ(rs.w, rp.w);
  EXPECT_TRUE(shaped.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, ShapedFixture,
    testing::Values(SameAsPlainCase{u"ABCD", false, false, "kerned"},
                    SameAsPlainCase{u"AVEB", true, false, "bold"},
                    SameAsPlainCase{u"EAVA", false, true, "italic"},
                    SameAsPlainCase{u"\xD835\xDC00"
                                    u"AE",
                                    false, false, "astral"}),
    [](const testing::TestParamInfo<SameAsPlainCase>& info) {
      return std::string(info.param.why);
    });

// What shaping changes, on real fonts: ligatures, joining and order, marks,
// astral characters. Each row names the font, the text and what must hold.
struct ShapingCase {
  const char* what;
  const char* (*font)();
  const char16_t* text;
  size_t glyphs;                  // how many glyphs the line becomes
  std::vector<uint32_t> clusters;  // their clusters, in visual order
};

class ShapedLine : public testing::TestWithParam<ShapingCase> {};

TEST_P(ShapedLine, GlyphsAndOrder) {
  const ShapingCase& c = GetParam();
  auto f = shaped_font(c.font(), 40);
  const std::vector<ShapedGlyph> g = glyphs_of(*f, c.text);
  ASSERT_EQ(g.size(), c.glyphs);
  std::vector<uint32_t> clusters;
  for (const ShapedGlyph& x : g) {
    clusters.push_back(x.cluster);
    EXPECT_NE(x.glyph, 0u) << "cluster " << x.cluster;
  }
  EXPECT_EQ(clusters, c.clusters);
  // The measured box holds the drawn one.
  TextRect m{};
  ASSERT_TRUE(f->measureText(c.text, &m));
  EXPECT_EQ(f->lastMissing(), 0u);
  GuardedImage img(m.w + 20, m.h + 20, 4, {16, 16, 16, 127});
  TextRect r{};
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, c.text, &r));
  EXPECT_LE(r.w, m.w);
  EXPECT_LE(r.h, m.h);
  EXPECT_TRUE(img.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, ShapedLine,
    testing::Values(
        // ffi becomes one glyph in FreeSerif (CFF); Liberation Serif
        // (TrueType) has no ligatures, one glyph per character.
        ShapingCase{"ligatures_cff", testing_helpers::otf_font, u"office ffi", 6,
                    {0, 1, 4, 5, 6, 7}},
        ShapingCase{"no_ligatures_ttf", testing_helpers::serif_font, u"office ffi", 10,
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Arabic runs right to left: the last character's glyph comes first.
        ShapingCase{"arabic", testing_helpers::ttf_font, u"\x0645\x0631\x062D\x0628\x0627", 5,
                    {4, 3, 2, 1, 0}},
        // A Latin run, then an Arabic one read right to left.
        ShapingCase{"mixed", testing_helpers::ttf_font, u"ab \x0645\x0631", 5, {0, 1, 2, 4, 3}},
        // An Arabic line with a Latin word inside keeps the word's order.
        ShapingCase{"latin_in_arabic", testing_helpers::ttf_font,
                    u"\x0645\x0631 ab \x0645", 7, {6, 5, 3, 4, 2, 1, 0}},
        // Two astral letters are two glyphs, clusters counted in characters.
        ShapingCase{"astral", testing_helpers::math_font,
                    u"A\xD835\xDC00\xD835\xDD38"
                    u"B",
                    4, {0, 1, 2, 3}}),
    [](const testing::TestParamInfo<ShapingCase>& info) { return std::string(info.param.what); });

// Devanagari: the vowel sign i is drawn before the consonant it follows.
TEST(Shaping, DevanagariReorders) {
  auto f = shaped_font(testing_helpers::otf_font(), 40);
  // KA, vowel sign I: the sign's glyph comes first, both in cluster 0.
  const std::vector<ShapedGlyph> g = glyphs_of(*f, u"\x0915\x093F");
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].cluster, 0u);
  EXPECT_EQ(g[1].cluster, 0u);
  auto plain = open_font(testing_helpers::otf_font());
  std::vector<ShapedGlyph> p;
  ASSERT_TRUE(plain->lineGlyphs(u"\x0915\x093F", &p));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(g[0].glyph, p[1].glyph);  // the sign, moved to the front
  EXPECT_EQ(g[1].glyph, p[0].glyph);
}

// Characters the font lacks are counted per line, in both ways of setting.
struct MissingCase {
  const char16_t* text;
  uint32_t missing;
  const char* why;
};

class Missing : public testing::TestWithParam<MissingCase> {};

TEST_P(Missing, Counted) {
  const MissingCase& c = GetParam();
  for (bool shaping : {false, true}) {
    SCOPED_TRACE(shaping ? "shaped" : "plain");
    auto f = open_font(rects_font());
    f->setSize(32);
    f->setShaping(shaping);
    TextRect r{};
    f->measureText(c.text, &r);
    EXPECT_EQ(f->lastMissing(), c.missing);
    GuardedImage img(400, 80, 4, {16, 16, 16, 127});
    ASSERT_TRUE(f->renderText(img.image(), 10, 10, c.text, &r));
    EXPECT_EQ(f->lastMissing(), c.missing);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, Missing,
    testing::Values(MissingCase{u"ABCD", 0, "all_there"}, MissingCase{u"AxBy", 2, "two_letters"},
                    // One character above U+FFFF that the font lacks is one.
                    MissingCase{u"A\xD83D\xDE00", 1, "astral"},
                    MissingCase{u"\xD835\xDC00", 0, "astral_present"},
                    // A lone surrogate names no character: missing.
                    MissingCase{u"A\xD835", 1, "lone_surrogate"}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.why); });

// Options are checked when given; a refused one keeps the previous ones.
struct OptionCase {
  ShapeOptions options;
  bool ok;
  const char* why;
};

class ShapeOptionsCheck : public testing::TestWithParam<OptionCase> {};

TEST_P(ShapeOptionsCheck, Checked) {
  const OptionCase& c = GetParam();
  auto f = shaped_font(testing_helpers::otf_font(), 40);
  std::string error;
  ASSERT_TRUE(f->setShapeOptions(ShapeOptions{"-liga", "", "", ""}, &error));
  const size_t unligated = glyphs_of(*f, u"office").size();
  EXPECT_EQ(unligated, 6u);
  EXPECT_EQ(f->setShapeOptions(c.options, &error), c.ok);
  if (c.ok) {
    EXPECT_TRUE(error.empty()) << error;
  } else {
    EXPECT_FALSE(error.empty());
    // Refused: -liga still holds.
    EXPECT_EQ(glyphs_of(*f, u"office").size(), unligated);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeOptionsCheck,
    testing::Values(OptionCase{{"kern,-liga,ss01,+smcp", "", "", ""}, true, "features"},
                    OptionCase{{"aalt=2, liga[3:5]", "", "", ""}, true, "values_and_ranges"},
                    OptionCase{{"kern,,", "", "", ""}, true, "empty_items"},
                    OptionCase{{"-", "", "", ""}, false, "sign_alone"},
                    OptionCase{{"toolongtag", "", "", ""}, false, "long_tag"},
                    OptionCase{{"liga=x", "", "", ""}, false, "bad_value"},
                    OptionCase{{"", "Arab", "", ""}, true, "script"},
                    OptionCase{{"", "latn", "", ""}, true, "script_lower_case"},
                    OptionCase{{"", "Xyzw", "", ""}, false, "no_such_script"},
                    OptionCase{{"", "Latin", "", ""}, false, "script_name"},
                    OptionCase{{"", "", "hi-IN", ""}, true, "language"},
                    OptionCase{{"", "", "x-private", ""}, true, "private_language"},
                    OptionCase{{"", "", "e", ""}, false, "language_too_short"},
                    OptionCase{{"", "", "en_US", ""}, false, "language_underscore"},
                    OptionCase{{"", "", "", "rtl"}, true, "rtl"},
                    OptionCase{{"", "", "", "ttb"}, true, "ttb"},
                    OptionCase{{"", "", "", "up"}, false, "no_such_direction"}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.why); });

TEST(Shaping, AbsentFeaturesListed) {
  auto f = shaped_font(testing_helpers::ttf_font(), 40);
  std::string error;
  std::vector<std::string> absent;
  ASSERT_TRUE(f->setShapeOptions(ShapeOptions{"kern,zzzz,liga", "", "", ""}, &error, &absent));
  EXPECT_EQ(absent, (std::vector<std::string>{"zzzz"}));
}

// A paragraph direction of rtl puts a Latin word after an Arabic one.
TEST(Shaping, ParagraphDirection) {
  auto f = shaped_font(testing_helpers::ttf_font(), 40);
  std::string error;
  const char16_t* text = u"ab \x0645";
  std::vector<uint32_t> ltr, rtl;
  for (const ShapedGlyph& g : glyphs_of(*f, text)) ltr.push_back(g.cluster);
  ASSERT_TRUE(f->setShapeOptions(ShapeOptions{"", "", "", "rtl"}, &error));
  for (const ShapedGlyph& g : glyphs_of(*f, text)) rtl.push_back(g.cluster);
  EXPECT_EQ(ltr, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(rtl, (std::vector<uint32_t>{3, 2, 0, 1}));
}

// Variable fonts: axis settings and named instances, checked against the
// font's own ranges and names.
struct VariationCase {
  const char* variations;  // null: none
  const char* instance;    // null: none
  bool ok;
  int wider;  // +1 wider than the default, -1 narrower, 0 the same
  const char* why;
};

class Variations : public testing::TestWithParam<VariationCase> {};

TEST_P(Variations, SetOrRefused) {
  const VariationCase& c = GetParam();
  auto f = shaped_font(testing_helpers::variable_font(), 40);
  const int32_t regular = glyphs_of(*f, u"W")[0].xAdvance;
  std::string error;
  bool ok = true;
  if (c.instance) ok = f->setNamedInstance(c.instance, &error) && ok;
  if (c.variations) ok = f->setVariations(c.variations, &error) && ok;
  EXPECT_EQ(ok, c.ok) << error;
  EXPECT_EQ(error.empty(), c.ok) << error;
  const int32_t now = glyphs_of(*f, u"W")[0].xAdvance;
  EXPECT_EQ((now > regular) - (now < regular), c.wider);
  // Both ways of setting see the face's variation.
  f->setShaping(false);
  const int32_t plain = glyphs_of(*f, u"W")[0].xAdvance;
  EXPECT_NEAR(plain, now, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Inter, Variations,
    testing::Values(VariationCase{"wght=700", nullptr, true, +1, "bold_axis"},
                    VariationCase{"wght=100", nullptr, true, -1, "thin_axis"},
                    VariationCase{nullptr, "Black", true, +1, "instance"},
                    // The axis setting goes over the instance.
                    VariationCase{"wght=400", "Black", true, 0, "instance_then_axis"},
                    VariationCase{"wdth=80", nullptr, false, 0, "unknown_axis"},
                    VariationCase{"wght=2000", nullptr, false, 0, "out_of_range"},
                    VariationCase{"wght", nullptr, false, 0, "no_value"},
                    VariationCase{nullptr, "Wide", false, 0, "unknown_instance"}),
    [](const testing::TestParamInfo<VariationCase>& info) { return std::string(info.param.why); });

TEST(Shaping, StaticFontHasNoAxes) {
  auto f = shaped_font(testing_helpers::ttf_font(), 40);
  std::string error;
  EXPECT_FALSE(f->setVariations("wght=700", &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(f->setNamedInstance("Bold", &error));
  EXPECT_FALSE(error.empty());
}

// Hard input: no crash, no write outside the image, a box that holds the
// ink. A 10,000-character line, lone surrogates, controls and marks alone.
TEST(Shaping, HardLines) {
  std::u16string longLine;
  for (int i = 0; i < 10000; ++i) longLine += static_cast<char16_t>(u'a' + i % 26);
  const std::u16string lines[] = {
      longLine,
      u"\xD800\xD800\xDFFF\xDC00",
      u"\x0301\x0301 \x200D\x202E\x0645\x202C",
      u"\xFEFF\x0007\x0000",
  };
  for (const std::u16string& line : lines) {
    auto f = shaped_font(testing_helpers::ttf_font(), 20);
    TextRect m{};
    ASSERT_TRUE(f->measureText(line.c_str(), &m));
    if (m.w == 0) continue;
    GuardedImage img(m.w + 20, m.h + 20, 4, {16, 16, 16, 127});
    TextRect r{};
    ASSERT_TRUE(f->renderText(img.image(), 10, 10, line.c_str(), &r));
    EXPECT_LE(r.w, m.w);
    EXPECT_TRUE(img.guards_intact());
  }
}

// A glyph with a negative left bearing at the start moves the line right
// by that much, so no ink falls left of the line's start.
TEST(Shaping, LeftBearingStaysInside) {
  auto f = shaped_font(testing_helpers::otf_font(), 60);
  f->setItalic(true);
  // j hangs left of its origin in FreeSerif.
  TextRect m{};
  ASSERT_TRUE(f->measureText(u"jj", &m));
  GuardedImage img(m.w + 20, m.h + 20, 1, {0, 0, 0, 0});
  ASSERT_TRUE(f->renderText(img.image(), 10, 10, u"jj", nullptr));
  int first = img.w();
  for (int y = 0; y < img.h(); ++y) {
    for (int x = 0; x < img.w(); ++x) {
      if (*img.at(x, y) != 0) first = std::min(first, x);
    }
  }
  // The box's first column may hold no coverage.
  EXPECT_GE(first, 10);
  EXPECT_LE(first, 11);
  // Unmoved, the first j would have begun left of the line's start.
  std::vector<ShapedGlyph> g = glyphs_of(*f, u"jj");
  ASSERT_EQ(g.size(), 2u);
  EXPECT_GT(m.w, (g[0].xAdvance + g[1].xAdvance) / 64);
}

// The line kept from a measurement is used for drawing only when nothing
// changed in between: a change of options, size, italic or width scale
// after the measurement draws as a fresh renderer with that change draws.
struct KeptLineCase {
  void (*change)(FontRenderer&);
  const char* why;
};

void no_ligatures(FontRenderer& f) {
  std::string error;
  EXPECT_TRUE(f.setShapeOptions(ShapeOptions{"-liga", "", "", ""}, &error));
}
void size_36(FontRenderer& f) { f.setSize(36); }
void italic_on(FontRenderer& f) { f.setItalic(true); }
void wider(FontRenderer& f) { f.setWidthScale(1.5f); }
void nothing(FontRenderer&) {}

class KeptLine : public testing::TestWithParam<KeptLineCase> {};

TEST_P(KeptLine, FollowsTheSettings) {
  const char16_t* text = u"office jff";
  auto measured_first = shaped_font(testing_helpers::otf_font(), 40);
  TextRect m{};
  ASSERT_TRUE(measured_first->measureText(text, &m));
  GetParam().change(*measured_first);
  auto fresh = shaped_font(testing_helpers::otf_font(), 40);
  GetParam().change(*fresh);
  GuardedImage a(400, 90, 4, {16, 32, 48, 64}), b(400, 90, 4, {16, 32, 48, 64});
  TextRect ra{}, rb{};
  ASSERT_TRUE(measured_first->renderText(a.image(), 10, 10, text, &ra));
  ASSERT_TRUE(fresh->renderText(b.image(), 10, 10, text, &rb));
  EXPECT_EQ(a.bytes(), b.bytes());
  EXPECT_EQ(ra, rb);
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptLine,
                         testing::Values(KeptLineCase{nothing, "none"},
                                         KeptLineCase{no_ligatures, "options"},
                                         KeptLineCase{size_36, "size"},
                                         KeptLineCase{italic_on, "italic"},
                                         KeptLineCase{wider, "width_scale"}),
                         [](const testing::TestParamInfo<KeptLineCase>& info) {
                           return std::string(info.param.why);
                         });

}  // namespace
