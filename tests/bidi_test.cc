// Bidirectional levels of texts full of explicit controls: nesting to the
// algorithm's depth of 125 and far past it, embeddings, overrides and
// isolates alone and mixed, with marks, across paragraph separators; and
// the same texts shaped and drawn by the engine. FriBidi is not built with
// the sanitizers, so the reads it makes of freed memory are caught by the
// valgrind run of tests/bidi_valgrind.sh; here the levels must be the
// algorithm's and no run may die.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "render/bidi_levels.h"
#include "test_helpers.h"
#include "textutil/text.h"

namespace {

constexpr uint32_t kLRE = 0x202A, kRLE = 0x202B, kPDF = 0x202C, kLRO = 0x202D, kRLO = 0x202E;
constexpr uint32_t kLRI = 0x2066, kRLI = 0x2067, kFSI = 0x2068, kPDI = 0x2069;
constexpr uint32_t kAcute = 0x0301, kAlef = 0x05D0, kNextLine = 0x0085;

std::vector<uint32_t> repeat(std::vector<uint32_t> unit, int times) {
  std::vector<uint32_t> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

std::vector<uint32_t> join(std::vector<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

int highest(const std::vector<uint8_t>& levels) {
  return levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
}

// `depth` openers of one kind, each followed by a letter (and a mark), in a
// left-to-right paragraph: the letter after the n-th opener stands at the
// level the n-th opener reaches, which stops at the deepest level of its
// parity; then as many closers, back to level 0.
struct NestCase {
  const char* name;
  uint32_t open, close;
  bool odd;  // the openers reach odd levels (right to left)
};

const NestCase kNestCases[] = {
    {"RLE", kRLE, kPDF, true}, {"LRE", kLRE, kPDF, false}, {"RLO", kRLO, kPDF, true},
    {"LRO", kLRO, kPDF, false}, {"RLI", kRLI, kPDI, true}, {"LRI", kLRI, kPDI, false},
};

class NestTest : public testing::TestWithParam<NestCase> {};

TEST_P(NestTest, StopAtTheDeepestAndComeBack) {
  const NestCase& c = GetParam();
  for (int depth : {1, 2, 61, 62, 63, 64, 124, 125, 126, 200, 1000, 10000}) {
    for (bool marks : {false, true}) {
      std::vector<uint32_t> text;
      std::vector<size_t> letters;
      for (int i = 0; i < depth; ++i) {
        text.push_back(c.open);
        letters.push_back(text.size());
        text.push_back('a');
        if (marks) text.push_back(kAcute);
      }
      for (int i = 0; i < depth; ++i) text.push_back(c.close);
      text.push_back('z');
      const std::vector<uint8_t> levels = bidi::line_levels(text, bidi::Base::kFromText);
      ASSERT_EQ(levels.size(), text.size());
      const int deepest = c.odd ? bidi::kMaxExplicitLevel : bidi::kMaxExplicitLevel - 1;
      for (size_t n = 0; n < letters.size(); ++n) {
        const int pushed = c.odd ? 2 * static_cast<int>(n) + 1 : 2 * static_cast<int>(n) + 2;
        int want = std::min(pushed, deepest);
        // A left-to-right letter in a right-to-left embedding goes one up
        // (rule I2), unless an override made it right-to-left.
        if (c.odd && c.open != kRLO) ++want;
        ASSERT_EQ(levels[letters[n]], want) << c.name << " depth " << depth << " letter " << n;
        if (marks) {
          ASSERT_EQ(levels[letters[n] + 1], want) << c.name << " depth " << depth;
        }
      }
      EXPECT_EQ(levels.back(), 0) << c.name << " depth " << depth;
      EXPECT_LE(highest(levels), bidi::kMaxExplicitLevel + 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NestTest, testing::ValuesIn(kNestCases),
                         [](const testing::TestParamInfo<NestCase>& info) {
                           return std::string(info.param.name);
                         });

// The controls that overflow are the ones the algorithm ignores, no more and
// no fewer: an override opened at level 124 still holds its letters, one
// opened past 125 does not, and its PDF closes nothing.
TEST(BidiLevels, TheOverflowingControlIsTheOneIgnored) {
  // 62 RLE reach 123; an LRO then opens 124 and makes "bc" left to right.
  std::vector<uint32_t> fits = join({repeat({kRLE}, 62), {kLRO, 'b', 'c', kPDF, 'd'}});
  std::vector<uint8_t> levels = bidi::line_levels(fits, bidi::Base::kLeftToRight);
  EXPECT_EQ(levels[63], 124);
  EXPECT_EQ(levels[64], 124);
  EXPECT_EQ(levels[66], 124);  // 'd' after the PDF: back at 123, L goes up one
  // 63 RLE reach 125; the LRO would open 126 and is ignored, and so is its
  // PDF: "bc" and 'd' stay left-to-right letters at 125, one up.
  std::vector<uint32_t> over = join({repeat({kRLE}, 63), {kLRO, 'b', 'c', kPDF, 'd'}});
  levels = bidi::line_levels(over, bidi::Base::kLeftToRight);
  EXPECT_EQ(levels[64], 126);
  EXPECT_EQ(levels[65], 126);
  EXPECT_EQ(levels[67], 126);
  // An isolate that overflows: its content stays at the embedding around
  // it, and its PDI closes it, not the isolate the text opened before.
  std::vector<uint32_t> iso =
      join({{kRLI}, repeat({kRLE}, 62), {kLRI, 'b', kPDI, 'c', kPDI, 'd'}});
  levels = bidi::line_levels(iso, bidi::Base::kLeftToRight);
  EXPECT_EQ(levels[64], 126);  // 'b' inside the overflowing LRI
  EXPECT_EQ(levels[66], 126);  // 'c' still at 125 after its PDI
  EXPECT_EQ(levels[68], 0);    // 'd' after the RLI's own PDI
}

// Each paragraph of a line has its own direction, separators take their
// paragraph's level, and isolates left open at a separator end there.
TEST(BidiLevels, SeparatorsEndIsolatesAndDirections) {
  const std::vector<uint32_t> text = {kLRI, 0x0627, kPDI, kLRI, kNextLine, kAlef, 'a',
                                      0x2029, 'b', kRLI, kRLI, 0x001C, kPDI, 'c'};
  const std::vector<uint8_t> levels = bidi::line_levels(text, bidi::Base::kFromText);
  ASSERT_EQ(levels.size(), text.size());
  // The first paragraph has no strong letter outside its isolate: LTR. The
  // Arabic letter in the LRI's level 2 goes one up (rule I1).
  EXPECT_EQ(levels[1], 3);
  EXPECT_EQ(levels[4], 0);  // the separator, at the first paragraph's level
  EXPECT_EQ(levels[5], 1);  // the second paragraph starts with Hebrew: RTL
  EXPECT_EQ(levels[6], 2);
  EXPECT_EQ(levels[7], 1);  // its separator
  EXPECT_EQ(levels[8], 0);  // the third is LTR
  EXPECT_EQ(levels[11], 0);
  EXPECT_EQ(levels[13], 0);  // the PDI found no open isolate in the fourth
}

// Random mixtures of every control, marks, letters of both directions,
// digits, brackets and separators: levels never pass the bound, one per
// code point, whatever the paragraph direction.
TEST(BidiLevels, RandomControlSoupsStayWithinTheBound) {
  const uint32_t alphabet[] = {kRLE, kLRE, kRLO, kLRO, kRLI, kLRI,   kFSI, kPDF, kPDI,
                               'a',  kAlef, kAcute, '1', '(',  ')',  0x0627, ' ', 0x2029};
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 400; ++round) {
    std::vector<uint32_t> text(1 + next() % 2000);
    const uint32_t bias = next() % 18;
    for (uint32_t& cp : text) cp = alphabet[next() % 3 == 0 ? bias : next() % 18];
    for (bidi::Base base :
         {bidi::Base::kFromText, bidi::Base::kLeftToRight, bidi::Base::kRightToLeft}) {
      const std::vector<uint8_t> levels = bidi::line_levels(text, base);
      ASSERT_EQ(levels.size(), text.size());
      ASSERT_LE(highest(levels), bidi::kMaxExplicitLevel + 1) << "round " << round;
    }
  }
}

// The texts of the class, shaped and plain, measured and drawn by the
// engine with a real font: each gives glyphs, and each short enough for a
// picture is drawn. The first is the saved text that crashed the window.
TEST(BidiShaping, DeepControlTextsShapeAndDraw) {
  std::vector<unsigned char> bytes = testing_helpers::read_file(testing_helpers::ttf_font());
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  ASSERT_TRUE(font.loaded());
  font.setSize(12);
  const std::string saved = testing_helpers::read_bytes(testing_helpers::fixture("bidi-deep-77cp.txt"));
  ASSERT_EQ(saved.size(), 214u);
  std::vector<std::u16string> texts = {utf8_to_utf16(saved.data(), saved.size())};
  for (char16_t open : {u'\u202A', u'\u202B', u'\u202D', u'\u202E', u'\u2066', u'\u2067',
                        u'\u2068'}) {
    for (int depth : {1, 63, 126, 1000, 10000}) {
      std::u16string t = u"\u05D0";
      for (int i = 0; i < depth; ++i) {
        t += open;
        if (i % 7 == 0) t += u"a\u0301";
        if (i % 11 == 0) t += u"\u2069\u202C\u2029";
      }
      t += u"b";
      texts.push_back(t);
    }
  }
  for (bool shaping : {true, false}) {
    font.setShaping(shaping);
    for (const std::u16string& t : texts) {
      std::vector<ShapedGlyph> glyphs;
      ASSERT_TRUE(font.lineGlyphs(t.c_str(), &glyphs)) << t.size();
      EXPECT_FALSE(glyphs.empty());
      TextRect rect;
      ASSERT_TRUE(font.measureText(t.c_str(), &rect)) << t.size();
      if (rect.w <= 0 || rect.w > 20000) continue;
      RgbImagePtr image(rgbimg_create(static_cast<unsigned>(rect.w) + 8, 64, 4, 0));
      ASSERT_NE(image.get(), nullptr);
      RgbImage* target = image.get();
      EXPECT_TRUE(font.renderText(&target, 0, 0, t.c_str(), &rect)) << t.size();
    }
  }
}

}  // namespace
