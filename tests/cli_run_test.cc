// glyphwick-sheet run as a user runs it: its PNG holds the very pixels of
// the window's composition for the same input, and its text chunks the
// settings; the waterfall and its labels; --metrics; shaped glyphs against
// hb-shape's; hard text; pictures past the usual limits; fonts drawn from
// strikes.
//
// Index of this file:
//   [SHEET]      the sheet equals the composition's, for every kind of font
//   [WATERFALL]  several sizes stacked, their labels, and --metrics
//   [SHAPING]    shaped glyphs against hb-shape, and hard text
//   [LARGE]      large pictures written whole, and fonts drawn from strikes
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_png.h"
#include "cli_run.h"
#include "common/version.h"
#include "json_reader.h"
#include "pngout/png_out.h"
#include "render/FontRenderer.h"
#include "sheet/sheet.h"
#include "test_helpers.h"
#include "textutil/text.h"

namespace {

using namespace cli_testing;
using test_json::Json;
using test_json::JsonReader;
using testing_helpers::math_font;
using testing_helpers::otf_font;
using testing_helpers::read_bytes;
using testing_helpers::read_file;
using testing_helpers::serif_font;
using testing_helpers::TempDir;
using testing_helpers::ttc_font;
using testing_helpers::ttf_font;
using testing_helpers::variable_font;
using testing_helpers::write_bytes;

// ---------------------------------------------------------------------------
// [SHEET] The sheet equals the composition's, for every kind of font and style

enum class Source { kArgument, kFile, kStdin };

struct SheetCase {
  const char* name;
  const char* (*font)();
  long face;
  bool bold;
  bool italic;
  int size;
  Source source;
  const char* text;
};

// Lines of different widths (the narrower ones leave sheet background on
// their right), an empty line (no image, no gap), non-ASCII text (the iTXt
// chunk must keep its UTF-8 bytes).
constexpr SheetCase kSheetCases[] = {
    // TrueType, each style, text from each source.
    {"TtfPlain", ttf_font, 0, false, false, 40, Source::kArgument, "Hamburgefonstiv\n\nAVA Wy"},
    {"TtfBold", ttf_font, 0, true, false, 40, Source::kFile, "Bold \xC3\x85ngstr\xC3\xB6m\nfi"},
    {"TtfItalic", ttf_font, 0, false, true, 33, Source::kStdin, "Italic slant\nlf\n"},
    // Over a megabyte of pixels: the PNG's data is compressed in several bands.
    {"TtfBoldItalic", ttf_font, 0, true, true, 100, Source::kArgument,
     "Qg\nA long line at one hundred pixels"},
    // OpenType with CFF outlines.
    {"OtfPlain", otf_font, 0, false, false, 40, Source::kArgument, "Serif text\nAVAT"},
    {"OtfBoldItalic", otf_font, 0, true, true, 27, Source::kArgument, "Both styles\n12345"},
    // A collection: the first face and a face only the command line reaches.
    {"TtcFace0", ttc_font, 0, false, false, 40, Source::kArgument,
     "\xE4\xB8\xAD\xE6\x96\x87 Hei\nAB"},
    {"TtcFace1Bold", ttc_font, 1, true, false, 24, Source::kArgument, "Mono face\nxyz"},
    {"TtcFace1Italic", ttc_font, 1, false, true, 56, Source::kStdin, "Italic\n\xE5\xAD\x97"},
};

class SheetEquality : public testing::TestWithParam<SheetCase> {};

// The PNG holds the composition's pixels and the settings that made them.
TEST_P(SheetEquality, PngHoldsTheSheet) {
  const SheetCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {c.font(), "-o", dir.file("out.png"), "-s",
                                   std::to_string(c.size)};
  if (c.face != 0) args.push_back("--face=" + std::to_string(c.face));
  if (c.bold) args.push_back("-b");
  if (c.italic) args.push_back("--italic");
  std::string input;
  switch (c.source) {
    case Source::kArgument:
      args.insert(args.end(), {"-t", c.text});
      break;
    case Source::kFile:
      write_bytes(dir.file("text.txt"), c.text);
      args.insert(args.end(), {"-f", dir.file("text.txt")});
      break;
    case Source::kStdin:
      input = c.text;
      break;
  }
  Outcome o = run_sheet(args, input);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");

  Reference ref = reference_sheet(c.font(), c.face, c.text, c.size, c.bold, c.italic);
  cli_png::Decoded png = cli_png::decode(dir.file("out.png"));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
  ASSERT_EQ(png.width, ref.width);
  ASSERT_EQ(png.height, ref.height);
  EXPECT_TRUE(png.pixels == ref.pixels) << "the pixels differ from the composition's";

  EXPECT_EQ(png.texts["Software"], "glyphwick-sheet " GLYPHWICK_VERSION_STRING);
  EXPECT_EQ(png.texts["Font file"], c.font());
  EXPECT_EQ(png.texts["Face index"], std::to_string(c.face));
  EXPECT_EQ(png.texts["Family"], ref.family);
  EXPECT_EQ(png.texts["Style"], ref.style);
  EXPECT_EQ(png.texts["Size"], std::to_string(c.size));
  EXPECT_EQ(png.texts["Bold"], c.bold ? "yes" : "no");
  EXPECT_EQ(png.texts["Italic"], c.italic ? "yes" : "no");
  EXPECT_EQ(png.texts["Text"], c.text);
  EXPECT_TRUE(png.is_itxt["Text"]);
}

INSTANTIATE_TEST_SUITE_P(Fonts, SheetEquality, testing::ValuesIn(kSheetCases),
                         [](const testing::TestParamInfo<SheetCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SheetFaces, CollectionFacesDiffer) {
  // Face 1 must really be another face, or the face cases above prove little.
  Reference face0 = reference_sheet(ttc_font(), 0, "Mono face", 24, false, false);
  Reference face1 = reference_sheet(ttc_font(), 1, "Mono face", 24, false, false);
  EXPECT_NE(face0.family + face0.style + std::to_string(face0.width),
            face1.family + face1.style + std::to_string(face1.width));
}

// ---------------------------------------------------------------------------
// [WATERFALL] The waterfall and the metrics

// A box of --metrics against the composition's.
void expect_rect(const Json& j, const TextRect& r, const std::string& what) {
  ASSERT_EQ(j.kind, Json::kObject) << what;
  EXPECT_EQ(j["x"].i(), r.x) << what;
  EXPECT_EQ(j["y"].i(), r.y) << what;
  EXPECT_EQ(j["w"].i(), r.w) << what;
  EXPECT_EQ(j["h"].i(), r.h) << what;
}

// With labels (the default) and without: the sheets are the same, moved
// right by the label gutter when there is one.
class Waterfall : public testing::TestWithParam<bool> {};

TEST_P(Waterfall, StacksSizesAndReportsLines) {
  const bool labels = GetParam();
  const std::vector<int> sizes = {12, 16, 24, 36};
  const std::string text = "Waterfall line\n\nsecond line, wider than the first";
  TempDir dir;
  std::vector<std::string> args = {ttf_font(), "--sizes", "12,16,24,36", "--metrics", "-t", text,
                                   "-b", "-o", dir.file("w.png")};
  if (!labels) args.push_back("--no-labels");
  Outcome o = run_sheet(args);
  ASSERT_EQ(o.status, 0) << o.err;
  cli_png::Decoded png = cli_png::decode(dir.file("w.png"));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.texts["Size"], "12,16,24,36");
  // Recorded only when the labels are there, as the other optional settings.
  EXPECT_EQ(png.texts.count("Size labels"), labels ? 1u : 0u);
  if (labels) {
    EXPECT_EQ(png.texts["Size labels"], "yes");
  }

  std::vector<Reference> refs;
  unsigned width = 0, height = 0;
  for (int size : sizes) {
    refs.push_back(reference_sheet(ttf_font(), 0, text, size, true, false));
    width = std::max(width, refs.back().width);
    height += refs.back().height;
  }
  ASSERT_EQ(png.height, height);
  ASSERT_GE(png.width, width);
  const unsigned gutter = png.width - width;
  if (labels) {
    EXPECT_GT(gutter, 0u) << "no room for the labels";
  } else {
    EXPECT_EQ(gutter, 0u);
  }

  // Each band is its size's sheet, right of the gutter; to its right lies
  // the sheet background, and in the gutter only background and label.
  const std::vector<unsigned char> bg = {0x33, 0x33, 0x33, 0xFF};
  unsigned top = 0;
  for (size_t k = 0; k < refs.size(); ++k) {
    const Reference& r = refs[k];
    for (unsigned y = 0; y < r.height; ++y) {
      const unsigned char* row = &png.pixels[(static_cast<size_t>(top + y) * png.width) * 4];
      ASSERT_EQ(0, std::memcmp(row + gutter * 4, &r.pixels[static_cast<size_t>(y) * r.width * 4],
                               r.width * 4))
          << "size " << sizes[k] << " row " << y;
      for (unsigned x = gutter + r.width; x < png.width; ++x) {
        ASSERT_EQ(0, std::memcmp(row + x * 4, bg.data(), 4)) << "size " << sizes[k];
      }
      for (unsigned x = 0; x < gutter; ++x) {
        const unsigned char* p = row + x * 4;
        ASSERT_TRUE(std::memcmp(p, bg.data(), 4) == 0 || (p[0] == p[1] && p[1] == p[2]))
            << "a coloured pixel in the gutter at " << x << ", size " << sizes[k];
      }
    }
    top += r.height;
  }

  // One JSON line per line image, in order, matching the composition.
  std::vector<std::string> lines = lines_of(o.out);
  const std::vector<std::string> pieces = split_text(text, '\n');
  size_t n = 0;
  unsigned image_top = 0;
  for (size_t k = 0; k < refs.size(); ++k) {
    for (const SheetLine& l : refs[k].lines.lines) {
      ASSERT_LT(n, lines.size());
      Json j;
      ASSERT_TRUE(JsonReader(lines[n]).read(&j)) << lines[n];
      EXPECT_EQ(j["size"].i(), sizes[k]);
      EXPECT_EQ(j["line"].i(), static_cast<int>(l.piece) + 1);
      EXPECT_EQ(j["text"].text, pieces[l.piece]);
      expect_rect(j["measured"], l.measured, lines[n]);
      if (l.rendered_ok) {
        expect_rect(j["rendered"], l.rendered, lines[n]);
      } else {
        EXPECT_EQ(j["rendered"].kind, Json::kNull);
      }
      expect_rect(j["image"],
                  TextRect{static_cast<int32_t>(gutter), static_cast<int32_t>(image_top),
                           static_cast<int32_t>(l.width), static_cast<int32_t>(l.height)},
                  lines[n]);
      image_top += l.height;
      ++n;
    }
  }
  EXPECT_EQ(n, lines.size());
  EXPECT_EQ(n, 2 * sizes.size());  // the empty line makes no image
}

INSTANTIATE_TEST_SUITE_P(Cli, Waterfall, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Labelled" : "Unlabelled");
                         });

// The gutter columns of the band of rows [top, top + height), as bytes.
std::string gutter_of(const cli_png::Decoded& png, unsigned gutter, unsigned top,
                      unsigned height) {
  std::string out;
  for (unsigned y = top; y < top + height; ++y) {
    const unsigned char* row = &png.pixels[(static_cast<size_t>(y) * png.width) * 4];
    out.append(reinterpret_cast<const char*>(row), gutter * 4);
  }
  return out;
}

// The ink of a gutter band within its bounding box, as rows of '#' and '.',
// and the band row of the ink's bottom (-1 without ink).
struct Ink {
  std::string pattern;
  int bottom = -1;
};

Ink ink_of(const std::string& band, unsigned gutter) {
  const unsigned rows = static_cast<unsigned>(band.size() / 4 / gutter);
  auto inked = [&](unsigned x, unsigned y) {
    return static_cast<unsigned char>(band[(static_cast<size_t>(y) * gutter + x) * 4]) != 0x33;
  };
  unsigned x0 = gutter, x1 = 0, y0 = rows, y1 = 0;
  for (unsigned y = 0; y < rows; ++y) {
    for (unsigned x = 0; x < gutter; ++x) {
      if (!inked(x, y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  Ink ink;
  if (y0 == rows) return ink;
  for (unsigned y = y0; y <= y1; ++y) {
    for (unsigned x = x0; x <= x1; ++x) ink.pattern += inked(x, y) ? '#' : '.';
    ink.pattern += '\n';
  }
  ink.bottom = static_cast<int>(y1);
  return ink;
}

TEST(WaterfallLabels, EachBandCarriesItsOwnSize) {
  // 16 twice and 24 once: the two 16 bands must be labelled alike, the 24
  // band differently, each label standing where its first line's glyphs
  // stand (the row above the baseline).
  TempDir dir;
  Outcome o = run_sheet({ttf_font(), "--sizes", "16,24,16", "-t", "Label", "-o", dir.file("w.png")});
  ASSERT_EQ(o.status, 0) << o.err;
  cli_png::Decoded png = cli_png::decode(dir.file("w.png"));
  ASSERT_TRUE(png.ok);
  Reference r16 = reference_sheet(ttf_font(), 0, "Label", 16, false, false);
  Reference r24 = reference_sheet(ttf_font(), 0, "Label", 24, false, false);
  ASSERT_EQ(png.height, 2 * r16.height + r24.height);
  const unsigned gutter = png.width - std::max(r16.width, r24.width);
  ASSERT_GT(gutter, 0u);
  const Ink first = ink_of(gutter_of(png, gutter, 0, r16.height), gutter);
  const Ink middle = ink_of(gutter_of(png, gutter, r16.height, r24.height), gutter);
  const Ink last = ink_of(gutter_of(png, gutter, r16.height + r24.height, r16.height), gutter);
  ASSERT_FALSE(first.pattern.empty() || middle.pattern.empty() || last.pattern.empty())
      << "a band has no label";
  EXPECT_EQ(first.pattern, last.pattern) << "the same size is labelled differently";
  EXPECT_NE(first.pattern, middle.pattern) << "16 and 24 have the same label";
  EXPECT_EQ(first.bottom, kLineMargin + 16 - 1);
  EXPECT_EQ(middle.bottom, kLineMargin + 24 - 1);
  EXPECT_EQ(last.bottom, kLineMargin + 16 - 1);

  // One size with -s is the window's sheet exactly: no gutter, no label.
  Outcome plain = run_sheet({ttf_font(), "-s", "16", "-t", "Label", "-o", dir.file("p.png")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  cli_png::Decoded p = cli_png::decode(dir.file("p.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, r16.width);
  EXPECT_TRUE(p.pixels == r16.pixels);
  EXPECT_EQ(p.texts.count("Size labels"), 0u);
}

// ---------------------------------------------------------------------------
// [SHAPING] Shaped glyphs against HarfBuzz's own hb-shape, for the same
// font, size and settings. hb-shape is run at 64 units per pixel, so its
// numbers are 1/64 pixels as --metrics's are after the factor; each must
// agree within the rounding to whole pixels.

struct HbGlyph {
  long gid = 0, cluster = 0, x_offset = 0, y_offset = 0, x_advance = 0, y_advance = 0;
};

// hb-shape's text form: [gid=cluster@x,y+xa,ya|...]; the offsets and the
// y advance appear only when they are not 0.
std::vector<HbGlyph> parse_hb_shape(const std::string& out) {
  std::vector<HbGlyph> glyphs;
  const char* p = out.c_str();
  if (*p != '[') return glyphs;
  ++p;
  while (*p && *p != ']') {
    HbGlyph g;
    char* end = nullptr;
    g.gid = std::strtol(p, &end, 10);
    if (*end != '=') return {};
    g.cluster = std::strtol(end + 1, &end, 10);
    if (*end == '@') {
      g.x_offset = std::strtol(end + 1, &end, 10);
      if (*end != ',') return {};
      g.y_offset = std::strtol(end + 1, &end, 10);
    }
    if (*end != '+') return {};
    g.x_advance = std::strtol(end + 1, &end, 10);
    if (*end == ',') g.y_advance = std::strtol(end + 1, &end, 10);
    glyphs.push_back(g);
    p = *end == '|' ? end + 1 : end;
  }
  return glyphs;
}

// One hb-shape call: a stretch of the line with its own settings; its
// clusters count from `first_char`, the stretch's first character.
struct HbRun {
  std::string text;
  std::vector<std::string> args;
  long first_char;
};

struct HbShapeCase {
  const char* name;
  const char* (*font)();
  std::string text;
  std::vector<std::string> sheet_args;
  std::vector<HbRun> runs;  // their glyphs, one run after another, are the line's
};

const std::vector<HbShapeCase>& hb_shape_cases() {
  static const std::vector<HbShapeCase> cases = {
      {"ArabicDejaVu", ttf_font, "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
       {"--shape", "--language=ar"},
       {{"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", {"--language=ar"}, 0}}},
      {"DevanagariFreeSerif", otf_font, "\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E",
       {"--shape", "--language=hi"},
       {{"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E", {"--language=hi"}, 0}}},
      {"LigaturesFreeSerif", otf_font, "office ffi", {"--shape", "--language=en"},
       {{"office ffi", {"--language=en"}, 0}}},
      {"LigaturesLiberation", serif_font, "office ffi", {"--shape", "--language=en"},
       {{"office ffi", {"--language=en"}, 0}}},
      {"FeaturesOff", otf_font, "office ffi AVAT", {"--features=-liga,-kern", "--language=en"},
       {{"office ffi AVAT", {"--features=-liga,-kern", "--language=en"}, 0}}},
      // A Latin run left to right, then an Arabic one right to left.
      {"MixedLatinArabic", ttf_font, "Hello \u0645\u0631\u062D\u0628\u0627", {"--shape", "--language=en"},
       {{"Hello ", {"--direction=ltr", "--script=Latn", "--language=en"}, 0},
        {"\u0645\u0631\u062D\u0628\u0627", {"--direction=rtl", "--script=Arab", "--language=en"}, 6}}},
      // The named instance Black stands at wght 900.
      {"NamedInstance", variable_font, "Wave AVA", {"--shape", "--instance=Black", "--language=en"},
       {{"Wave AVA", {"--variations=wght=900", "--language=en"}, 0}}},
      {"AxisSetting", variable_font, "Wave AVA", {"--shape", "--variations=wght=650", "--language=en"},
       {{"Wave AVA", {"--variations=wght=650", "--language=en"}, 0}}},
      {"AstralMath", math_font, "A\U0001D400\U0001D538B", {"--shape", "--language=en"},
       {{"A\U0001D400\U0001D538B", {"--language=en"}, 0}}},
      {"VerticalCjk", ttc_font, "\u6c38\u548c\u4e5d\u5e74", {"--direction=ttb", "--language=zh"},
       {{"\u6c38\u548c\u4e5d\u5e74", {"--direction=ttb", "--language=zh"}, 0}}},
  };
  return cases;
}

class HbShape : public testing::TestWithParam<HbShapeCase> {};

TEST_P(HbShape, Same) {
  const HbShapeCase& c = GetParam();
  constexpr int kSize = 40;
  std::vector<HbGlyph> expected;
  for (const HbRun& run : c.runs) {
    std::string command = "hb-shape --no-glyph-names --font-size=" + std::to_string(kSize * 64);
    for (const std::string& a : run.args) command += " " + quoted(a);
    command += " " + quoted(c.font()) + " " + quoted(run.text) + " 2>&1";
    const std::string out = command_output(command);
    std::vector<HbGlyph> glyphs = parse_hb_shape(out);
    ASSERT_FALSE(glyphs.empty()) << command << "\n" << out;
    for (HbGlyph& g : glyphs) g.cluster += run.first_char;
    expected.insert(expected.end(), glyphs.begin(), glyphs.end());
  }

  TempDir dir;
  std::vector<std::string> args = {c.font(), "-o", dir.file("s.png"), "-s", std::to_string(kSize),
                                   "--metrics", "-t", c.text};
  args.insert(args.end(), c.sheet_args.begin(), c.sheet_args.end());
  Outcome o = run_sheet(args);
  ASSERT_EQ(o.status, 0) << o.err;
  Json line;
  ASSERT_TRUE(JsonReader(lines_of(o.out).at(0)).read(&line)) << o.out;
  EXPECT_EQ(line["missing"].i(), 0);
  const std::vector<Json>& got = line["glyphs"].items;
  ASSERT_EQ(got.size(), expected.size()) << o.out;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(i));
    EXPECT_EQ(got[i]["gid"].i(), expected[i].gid);
    EXPECT_EQ(got[i]["cluster"].i(), expected[i].cluster);
    EXPECT_NEAR(got[i]["x_offset"].number * 64, expected[i].x_offset, 32);
    EXPECT_NEAR(got[i]["y_offset"].number * 64, expected[i].y_offset, 32);
    EXPECT_NEAR(got[i]["x_advance"].number * 64, expected[i].x_advance, 32);
    EXPECT_NEAR(got[i]["y_advance"].number * 64, expected[i].y_advance, 32);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, HbShape, testing::ValuesIn(hb_shape_cases()),
                         [](const testing::TestParamInfo<HbShapeCase>& info) {
                           return std::string(info.param.name);
                         });

// Texts that are hard to set still make a sheet, with a warning where the
// text is not what it claims to be, and the settings are recorded.
struct HardTextCase {
  const char* name;
  const char* (*font)();
  std::string text;
  std::vector<std::string> args;
  const char* warning;  // part of standard error; "" for none
  int missing;          // of the first line
  std::map<std::string, std::string> chunks;  // text chunks the picture must hold
};

const std::vector<HardTextCase>& hard_text_cases() {
  static const std::vector<HardTextCase> cases = {
      {"InvalidUtf8", ttf_font, "a\xFF\xC3" "b", {"--shape"}, "line 1 is not valid UTF-8 at byte 2", 0,
       {{"Shaping", "yes"}}},
      // A surrogate written as UTF-8 names no character.
      {"SurrogateInUtf8", ttf_font, "a\xED\xA0\x80z", {}, "is not valid UTF-8 at byte 2", 1, {}},
      // Shaped, it is the replacement character, which FreeSerif has.
      {"SurrogateShaped", otf_font, "a\xED\xA0\x80z", {"--shape"}, "is not valid UTF-8", 0, {}},
      {"LongLine", ttf_font, std::string(10000, 'W'), {"--shape", "-s", "8"}, "", 0, {}},
      {"AbsentFeature", ttf_font, "office", {"--features=zzzz,kern"},
       "warning: the font has no feature 'zzzz'", 0, {{"Features", "zzzz,kern"}}},
      {"Recorded", variable_font, "Wave", {"--instance=Bold", "--variations=wght=650",
       "--script=Latn", "--language=en", "--direction=ltr"}, "", 0,
       {{"Shaping", "yes"}, {"Instance", "Bold"}, {"Variations", "wght=650"}, {"Script", "Latn"},
        {"Language", "en"}, {"Direction", "ltr"}}},
      // Characters the font lacks are counted, astral ones as one each.
      {"MissingCounted", serif_font, "a\u0645\U0001F600b", {}, "", 2, {}},
      {"MissingCountedShaped", serif_font, "a\u0645\U0001F600b", {"--shape"}, "", 2, {}},
  };
  return cases;
}

class HardText : public testing::TestWithParam<HardTextCase> {};

TEST_P(HardText, MakesASheet) {
  const HardTextCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {c.font(), "-o", dir.file("s.png"), "--metrics", "-t", c.text};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Outcome o = run_sheet(args);
  ASSERT_EQ(o.status, 0) << o.err;
  if (*c.warning) {
    EXPECT_NE(o.err.find(c.warning), std::string::npos) << o.err;
  } else {
    EXPECT_EQ(o.err, "");
  }
  Json line;
  ASSERT_TRUE(JsonReader(lines_of(o.out).at(0)).read(&line)) << o.out;
  EXPECT_EQ(line["missing"].i(), c.missing);
  EXPECT_FALSE(line["glyphs"].items.empty());
  cli_png::Decoded png = cli_png::decode(dir.file("s.png"));
  ASSERT_TRUE(png.ok);
  for (const auto& [key, value] : c.chunks) EXPECT_EQ(png.texts[key], value) << key;
  if (c.chunks.empty()) {
    EXPECT_EQ(png.texts.count("Shaping"), c.args.empty() ? 0u : 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, HardText, testing::ValuesIn(hard_text_cases()),
                         [](const testing::TestParamInfo<HardTextCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// [LARGE] Large pictures are written whole; fonts drawn from strikes

// Reads a PNG's size and pixels with libpng's default limit of a million
// rows and columns lifted (cli_png keeps the default).
bool decode_large(const std::string& path, unsigned* width, unsigned* height,
                  std::vector<unsigned char>* pixels) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_init_io(png, f);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  pixels->resize(row_bytes * *height);
  for (unsigned y = 0; y < *height; ++y) png_read_row(png, &(*pixels)[y * row_bytes], nullptr);
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

struct LargeCase {
  const char* name;
  unsigned width;
  unsigned height;
  unsigned threads;
  bool fast;             // through the fast deflater where the build has it
  bool flat;             // runs of one colour (what sheets hold) instead of noise
  size_t max_band_bytes;  // the bands' share of the budget
};

// Past libpng's default limit of a million pixels per side, which a sheet of
// one long line (or a long waterfall) reaches well within its memory budget;
// and every road of the deflaters: one band or several joined into one
// stream, rows wider than the fast deflater's staging buffer, noise that
// only stored blocks hold, and bands without room that leave the picture
// to libpng's own compression.
constexpr LargeCase kLargeCases[] = {
    {"WideOneThread", 1000003, 1, 1, false, false, SIZE_MAX},
    {"WideBands", 1000003, 1, 4, false, false, SIZE_MAX},  // one row: one band
    {"TallBands", 1, 1000003, 4, false, false, SIZE_MAX},
    {"FastWide", 1000003, 1, 1, true, false, SIZE_MAX},
    {"FastTall", 1, 1000003, 4, true, false, SIZE_MAX},
    {"FastFlatBands", 3001, 3001, 4, true, true, SIZE_MAX},  // 36 MB: 2 bands
    {"FastNoiseBands", 3001, 3001, 4, true, false, SIZE_MAX},
    {"FastFlatWideRows", 100003, 9, 1, true, true, SIZE_MAX},
    {"FastNoRoom", 3001, 301, 4, true, false, 4096},
    {"ZlibNoRoom", 3001, 301, 4, false, false, 4096},
};

class LargePictures : public testing::TestWithParam<LargeCase> {};

TEST_P(LargePictures, AreWrittenWhole) {
  const LargeCase& c = GetParam();
  std::vector<unsigned char> rgba(static_cast<size_t>(c.width) * c.height * 4);
  for (size_t i = 0; i < rgba.size() / 4; ++i) {
    const size_t v = c.flat ? (i / 1000) % 7 : i;
    rgba[i * 4] = static_cast<unsigned char>(v * 7);
    rgba[i * 4 + 1] = static_cast<unsigned char>(v * 13 + 1);
    rgba[i * 4 + 2] = static_cast<unsigned char>(v * 29 + 2);
    rgba[i * 4 + 3] = static_cast<unsigned char>(255 - v);
  }
  TempDir dir;
  pngout::Encoding encoding;
  encoding.threads = c.threads;
  encoding.fast_deflate = c.fast;
  encoding.max_band_bytes = c.max_band_bytes;
  std::string error;
  ASSERT_TRUE(pngout::write_png_file_atomically(dir.file("big.png"), rgba.data(), c.width,
                                                   c.height, {}, encoding, &error))
      << error;
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;
  ASSERT_TRUE(decode_large(dir.file("big.png"), &width, &height, &pixels));
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  EXPECT_TRUE(pixels == rgba);
  if (c.flat) {
    // Runs compress: no deflater may fall back to stored blocks on them.
    EXPECT_LT(std::filesystem::file_size(dir.file("big.png")), rgba.size() / 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, LargePictures, testing::ValuesIn(kLargeCases),
                         [](const testing::TestParamInfo<LargeCase>& info) {
                           return std::string(info.param.name);
                         });

// Fonts without outlines draw, from the strike nearest the size: 1-bit
// strikes as coverage of the white ink (light grey to white pixels, which
// no guide makes: the guides lean to one colour), colour glyphs in their
// own colours (the grinning face's yellow), plain and shaped, at the
// strike's size and at others.
struct StrikeFontCase {
  const char* name;
  const char* (*font)();
  const char* args[6];  // after the font, ended by null
  bool colour;
  int least;  // pixels of ink at least
};

const char* bdf_fixture() {
  static const std::string path = testing_helpers::fixture("mono.bdf");
  return path.c_str();
}
const char* sbit_fixture() {
  static const std::string path = testing_helpers::fixture("bitmaponly.ttf");
  return path.c_str();
}

constexpr StrikeFontCase kStrikeFontCases[] = {
    {"BdfAtItsSize", bdf_fixture, {"-s", "17", "-t", "A", nullptr}, false, 40},
    {"BdfAt40", bdf_fixture, {"-s", "40", "-t", "AA", nullptr}, false, 400},
    {"SbitAt40", sbit_fixture, {"-s", "40", "-t", "A", nullptr}, false, 80},
    {"SbitShaped", sbit_fixture, {"--shape", "-s", "12", "-t", "AA", nullptr}, false, 8},
    {"Emoji", testing_helpers::emoji_font, {"-s", "40", "-t", "\xF0\x9F\x98\x80", nullptr}, true,
     400},
    {"EmojiShaped", testing_helpers::emoji_font,
     {"--shape", "-s", "100", "-t", "\xF0\x9F\x98\x80", nullptr}, true, 2500},
};

class StrikeFonts : public testing::TestWithParam<StrikeFontCase> {};

TEST_P(StrikeFonts, DrawTheirGlyphs) {
  const StrikeFontCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {c.font(), "-o", dir.file("out.png")};
  for (const char* const* a = c.args; *a; ++a) args.push_back(*a);
  Outcome o = run_sheet(args);
  ASSERT_EQ(o.status, 0) << o.err;
  cli_png::Decoded png = cli_png::decode(dir.file("out.png"));
  ASSERT_TRUE(png.ok);
  int ink = 0;
  for (size_t i = 0; i + 3 < png.pixels.size(); i += 4) {
    const unsigned char* p = &png.pixels[i];
    ink += c.colour ? (p[0] > 180 && p[1] > 120 && p[2] < 100)
                    : (p[0] >= 128 && p[0] == p[1] && p[1] == p[2]);
  }
  EXPECT_GE(ink, c.least);
}

INSTANTIATE_TEST_SUITE_P(Cli, StrikeFonts, testing::ValuesIn(kStrikeFontCases),
                         [](const testing::TestParamInfo<StrikeFontCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
