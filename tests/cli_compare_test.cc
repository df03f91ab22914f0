// glyphwick-sheet --compare, run as a process: two builds of DejaVu Sans
// that differ in one glyph (made by tools/make_compare_fonts.py when the
// suite starts), a byte-identical copy, fonts of different units per em, a
// build that lacks a character, bad second fonts, and the options that go
// with a comparison. The sheets each font makes alone are the yardstick of
// the pixels the comparison counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli_png.h"
#include "cli_run.h"
#include "json_reader.h"
#include "sheet/compare.h"
#include "test_helpers.h"

namespace {

using cli_testing::lines_of;
using cli_testing::run_sheet;
using test_json::Json;
using test_json::JsonReader;
using testing_helpers::TempDir;

// Lines with and without "o", the glyph the builds change.
const char kText[] = "hello world\nAVAVA\nfoo bar\nxyz 123\nno";
// One-based numbers as the metrics' "line" field gives them: 1 is "hello world", 3 is "foo bar", 5
// is "no". A change to kText has to be carried over to this list and to the "3 of 5 lines changed"
// texts expected below.
const std::vector<int> kLinesWithO = {1, 3, 5};

// The font builds are static, so they are made once and shared by the tests, which just read them.
// out_ is an ordinary member: gtest constructs a new fixture object per test, so pictures of one
// test can't be mistaken for those of another.
class CompareRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    builds_ = new TempDir("glyphwick-compare");
    const std::string command = std::string("/usr/bin/python3 ") + GLYPHWICK_SOURCE_DIR +
                                "/tools/make_compare_fonts.py '" + testing_helpers::ttf_font() +
                                "' '" + builds_->path() + "'";
    // The result is kept instead of asserted here, so that SetUp can fail each test with a message
    // that names the script. system() returns 0 when the shell ran and the script exited with 0.
    made_ = std::system(command.c_str()) == 0;
    // The copy has the same bytes under another path, so the comparison is given two files and not
    // one name twice. This overload of copy_file throws when the copy can't be made.
    std::filesystem::copy_file(testing_helpers::ttf_font(), builds_->file("copy.ttf"));
  }
  static void TearDownTestSuite() {
    // Deleting here ends the directory object's life with the suite instead of leaving it to the
    // destruction of statics at exit.
    delete builds_;
    builds_ = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs the program on fonts
  // that were not made.
  void SetUp() override { ASSERT_TRUE(made_) << "tools/make_compare_fonts.py failed"; }

  static std::string build(const std::string& name) { return builds_->file(name); }

  TempDir out_;
  static TempDir* builds_;
  static bool made_;
};

TempDir* CompareRun::builds_ = nullptr;
bool CompareRun::made_ = false;

// A line that can't be parsed fails the test but still adds an entry, so the size and the indices
// of the result keep matching the output. ASSERT_TRUE would not compile here, since it needs a
// function that returns void.
std::vector<Json> json_lines(const std::string& out) {
  std::vector<Json> lines;
  for (const std::string& line : lines_of(out)) {
    Json j;
    EXPECT_TRUE(JsonReader(line).read(&j)) << line;
    lines.push_back(j);
  }
  return lines;
}

// The colour is packed with red in the top byte and alpha in the lowest, the order of the bytes in
// memory: 0x11223344 matches the bytes 11 22 33 44.
bool is_color(const unsigned char* p, uint32_t color) {
  return p[0] == (color >> 24) && p[1] == ((color >> 16) & 0xFF) &&
         p[2] == ((color >> 8) & 0xFF) && p[3] == (color & 0xFF);
}

// Pixels of the picture in either mark colour.
size_t marked_pixels(const cli_png::Decoded& d) {
  size_t n = 0;
  // The bound is written as i + 4 <= size so that an empty buffer gives 0; size() - 4 would wrap
  // around there.
  for (size_t i = 0; i + 4 <= d.pixels.size(); i += 4) {
    // The two tests are joined by ||, which yields 0 or 1, so a pixel adds at most one to the
    // count.
    n += is_color(&d.pixels[i], kAddedInkColor) || is_color(&d.pixels[i], kRemovedInkColor);
  }
  return n;
}

// Differing pixels of rows [top, top + rows) of two decoded pictures of one
// size.
size_t differing(const cli_png::Decoded& a, const cli_png::Decoded& b, unsigned top,
                 unsigned rows) {
  size_t n = 0;
  // Rows past the bottom of a are left out. Nothing here checks b: it is indexed with a's width
  // and height, so callers must first assert that the sizes agree.
  for (unsigned y = top; y < top + rows && y < a.height; ++y) {
    for (unsigned x = 0; x < a.width; ++x) {
      // Offset of a four-byte pixel: in a picture 10 wide, x = 3 and y = 2 give (20 + 3) * 4 = 92.
      // The cast comes before the multiplication so that it is done in size_t.
      const size_t i = (static_cast<size_t>(y) * a.width + x) * 4;
      // The four channels are compared together, so a difference in alpha alone counts too, and a
      // pixel that differs in several channels counts once.
      n += std::memcmp(&a.pixels[i], &b.pixels[i], 4) != 0;
    }
  }
  return n;
}

TEST_F(CompareRun, ByteIdenticalCopyShowsNoChange) {
  const std::string png = out_.file("d.png");
  const cli_testing::Outcome o = run_sheet(
      {testing_helpers::ttf_font(), "--compare", build("copy.ttf"), "-t", kText, "--metrics",
       "--diff-only", "-o", png});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("no visible change"), std::string::npos) << o.err;
  const std::vector<Json> lines = json_lines(o.out);
  // --diff-only doesn't thin out the metrics: the five lines of kText are reported although none
  // of them changed.
  ASSERT_EQ(lines.size(), 5u);
  for (const Json& l : lines) {
    EXPECT_EQ(l["changed"].i(), 0);
    // With no changed pixel there is nothing to enclose, so the box is null and not a rectangle of
    // zero size.
    EXPECT_EQ(l["box"].kind, Json::kNull);
    EXPECT_TRUE(l["glyphs"].items.empty());
  }
  const cli_png::Decoded d = cli_png::decode(png);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(marked_pixels(d), 0u);
}

TEST_F(CompareRun, MovedOutlineCountsWhatTheSheetsDiffer) {
  const std::string a_png = out_.file("a.png"), b_png = out_.file("b.png");
  // This run alone asks for metrics, because its "image" entries tell which rows of the sheet
  // belong to which line of text. Since both sheets have the same height and line layout, those
  // rows serve for B as well.
  const cli_testing::Outcome a =
      run_sheet({testing_helpers::ttf_font(), "-t", kText, "--metrics", "-o", a_png});
  const cli_testing::Outcome b =
      run_sheet({build("outline.ttf"), "-t", kText, "-o", b_png});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const cli_png::Decoded da = cli_png::decode(a_png), db = cli_png::decode(b_png);
  ASSERT_TRUE(da.ok && db.ok);
  // The move stays inside every line's box, so the two sheets line up.
  ASSERT_EQ(da.width, db.width);
  ASSERT_EQ(da.height, db.height);
  const std::vector<Json> alone = json_lines(a.out);

  const std::string png = out_.file("d.png");
  const cli_testing::Outcome o = run_sheet({testing_helpers::ttf_font(), "--compare",
                                            build("outline.ttf"), "-t", kText, "--metrics",
                                            "-o", png});
  // A change is told by status 1, as diff does, while 0 means no change. Errors have other
  // numbers, so a script can tell them apart.
  EXPECT_EQ(o.status, 1) << o.err;
  const std::vector<Json> lines = json_lines(o.out);
  ASSERT_EQ(lines.size(), alone.size());
  size_t total = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    const Json& l = lines[k];
    const int line = l["line"].i();
    const bool has_o = std::find(kLinesWithO.begin(), kLinesWithO.end(), line) != kLinesWithO.end();
    const unsigned top = static_cast<unsigned>(alone[k]["image"]["y"].i());
    const unsigned rows = static_cast<unsigned>(alone[k]["image"]["h"].i());
    EXPECT_EQ(l["changed"].i() > 0, has_o) << "line " << line;
    // The count the program reports is checked against a pixel by pixel comparison of the two
    // separate sheets, limited to the rows of this line.
    EXPECT_EQ(static_cast<size_t>(l["changed"].i()), differing(da, db, top, rows)) << line;
    total += static_cast<size_t>(l["changed"].i());
    EXPECT_EQ(l["advance_difference"].number, 0) << line;
    // Only "o" is named, for its outline, at every place it stands.
    const std::string text = l["text"].text;
    size_t os = 0;
    for (char c : text) os += c == 'o';
    // The expected number comes from the text: two for "hello world", two for "foo bar", one for
    // "no" and none for "AVAVA". A repeated glyph is thus listed once per place, not once per
    // line. The assertion is fatal, and what follows relies on it.
    ASSERT_EQ(l["glyphs"].items.size(), os) << text;
    for (const Json& g : l["glyphs"].items) {
      EXPECT_EQ(g["code_point"].text, "U+006F");
      EXPECT_TRUE(g["outline"].boolean);
      EXPECT_FALSE(g["advance"].boolean);
      // The cluster is used as an index into the line's bytes. That works for kText because it is
      // pure ASCII, where byte and character positions are the same.
      EXPECT_EQ(text[static_cast<size_t>(g["cluster"].i())], 'o');
      ASSERT_EQ(g["gid_a"].items.size(), 1u);
      EXPECT_EQ(g["gid_a"].items[0].i(), g["gid_b"].items[0].i());
    }
  }
  // The sum over the lines equals the count over the whole sheet, so no differing pixel lies
  // outside the lines' rows and none is counted for two lines.
  EXPECT_EQ(total, differing(da, db, 0, da.height));
  EXPECT_NE(o.err.find("3 of 5 lines changed"), std::string::npos) << o.err;

  // The marked lines alone mark each differing pixel once.
  const std::string marks = out_.file("m.png");
  const cli_testing::Outcome m = run_sheet({testing_helpers::ttf_font(), "--compare",
                                            build("outline.ttf"), "-t", kText, "--diff-only",
                                            "-o", marks});
  EXPECT_EQ(m.status, 1) << m.err;
  const cli_png::Decoded dm = cli_png::decode(marks);
  ASSERT_TRUE(dm.ok);
  EXPECT_EQ(dm.width, db.width);
  EXPECT_EQ(dm.height, db.height);
  EXPECT_EQ(marked_pixels(dm), total);
}

TEST_F(CompareRun, WiderAdvanceShiftsWhatFollows) {
  const cli_testing::Outcome a =
      run_sheet({testing_helpers::ttf_font(), "-t", kText, "--metrics", "-o", out_.file("a.png")});
  const cli_testing::Outcome b =
      run_sheet({build("advance.ttf"), "-t", kText, "--metrics", "-o", out_.file("b.png")});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const std::vector<Json> la = json_lines(a.out), lb = json_lines(b.out);
  const cli_testing::Outcome o = run_sheet({testing_helpers::ttf_font(), "--compare",
                                            build("advance.ttf"), "-t", kText, "--metrics",
                                            "-o", out_.file("d.png")});
  EXPECT_EQ(o.status, 1) << o.err;
  const std::vector<Json> lines = json_lines(o.out);
  ASSERT_EQ(lines.size(), la.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    const Json& l = lines[k];
    const std::string text = l["text"].text;
    const size_t first_o = text.find('o');
    if (first_o == std::string::npos) {
      EXPECT_EQ(l["changed"].i(), 0) << text;
      continue;
    }
    // Nothing left of the widened glyph's end moves: the change begins
    // where A's pen stands after the first "o".
    double pen = 0;
    // The "o" itself is added before the loop stops, so pen ends at its right side. In "hello
    // world" the first "o" is cluster 4, and the sum covers h, e, l, l and o.
    for (const Json& g : la[k]["glyphs"].items) {
      pen += g["x_advance"].number;
      if (g["cluster"].i() == static_cast<int>(first_o)) break;
    }
    // Of the lines with an "o", just "no" takes the other branch: its "o" is at 1 and the size is
    // 2. For "hello world" 4 + 1 < 11 holds.
    if (first_o + 1 < text.size()) {
      ASSERT_GT(l["changed"].i(), 0) << text;
      // Metrics give pen positions from the start of the text while the box is in picture
      // coordinates, hence the margin. The box may begin up to one pixel before the pen.
      EXPECT_GE(l["box"]["x"].number, kLineMargin + pen - 1) << text;
    } else {
      // Nothing follows it to be moved: no pixel changes, but the advance
      // is still told.
      EXPECT_EQ(l["changed"].i(), 0) << text;
      EXPECT_GT(l["advance_difference"].number, 0) << text;
    }
    // Every "o" is named for its advance alone, and the line's advance
    // grows by the sum of theirs, as each font's own glyphs say.
    double widened = 0;
    for (const Json& g : l["glyphs"].items) {
      EXPECT_EQ(g["code_point"].text, "U+006F") << text;
      EXPECT_TRUE(g["advance"].boolean);
      EXPECT_FALSE(g["outline"].boolean);
      EXPECT_GT(g["advance_b"].number, g["advance_a"].number);
      widened += g["advance_b"].number - g["advance_a"].number;
    }
    double sum_a = 0, sum_b = 0;
    for (const Json& g : la[k]["glyphs"].items) sum_a += g["x_advance"].number;
    for (const Json& g : lb[k]["glyphs"].items) sum_b += g["x_advance"].number;
    // The advance difference is checked in two ways: from the glyph lists of the two separate
    // runs, and from the entries of the comparison itself. EXPECT_DOUBLE_EQ allows a few units in
    // the last place, since the sums are added up in different orders and may round differently.
    EXPECT_DOUBLE_EQ(l["advance_difference"].number, sum_b - sum_a) << text;
    EXPECT_DOUBLE_EQ(l["advance_difference"].number, widened) << text;
    EXPECT_DOUBLE_EQ(l["a"]["advance"].number, sum_a);
    EXPECT_DOUBLE_EQ(l["b"]["advance"].number, sum_b);
  }
}

TEST_F(CompareRun, ToleranceLetsSmallChangesPass) {
  const cli_testing::Outcome o = run_sheet({testing_helpers::ttf_font(), "--compare",
                                            build("outline.ttf"), "-t", kText, "--metrics",
                                            "-o", out_.file("d.png")});
  ASSERT_EQ(o.status, 1) << o.err;
  int largest = 0;
  // The limit is measured from a first run, so the test doesn't depend on exact pixel counts,
  // which may shift with the font or the rasteriser.
  for (const Json& l : json_lines(o.out)) largest = std::max(largest, l["changed"].i());
  struct Case {
    int tolerance;
    int status;
  };
  // The middle case shows that the limit is inclusive and applies per line: three lines change, so
  // their sum is above the largest single count, yet a tolerance of exactly that count gives
  // status 0.
  for (const Case& c : {Case{largest - 1, 1}, Case{largest, 0}, Case{largest + 1000, 0}}) {
    const cli_testing::Outcome t = run_sheet(
        {testing_helpers::ttf_font(), "--compare", build("outline.ttf"), "-t", kText,
         "--tolerance", std::to_string(c.tolerance), "-o", out_.file("t.png")});
    EXPECT_EQ(t.status, c.status) << c.tolerance << ": " << t.err;
    // The change is still told and drawn.
    EXPECT_NE(t.err.find("3 of 5 lines changed"), std::string::npos) << t.err;
    EXPECT_GT(marked_pixels(cli_png::decode(out_.file("t.png"))), 0u);
  }
}

TEST_F(CompareRun, LackingCharactersAreCountedPerFont) {
  const cli_testing::Outcome o = run_sheet({testing_helpers::ttf_font(), "--compare",
                                            build("lacking.ttf"), "-t", "zoo zz\nabc",
                                            "--metrics", "-o", out_.file("d.png")});
  EXPECT_EQ(o.status, 1) << o.err;
  const std::vector<Json> lines = json_lines(o.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["a"]["missing"].i(), 0);
  // The three are the "z" at 0, 4 and 5 of "zoo zz": occurrences are counted, not distinct
  // characters.
  EXPECT_EQ(lines[0]["b"]["missing"].i(), 3);
  EXPECT_EQ(lines[1]["b"]["missing"].i(), 0);
  EXPECT_EQ(lines[1]["changed"].i(), 0);
  EXPECT_NE(o.err.find("characters missing: 0 in '" + std::string(testing_helpers::ttf_font()) +
                       "', 3 in '" + build("lacking.ttf") + "'"),
            std::string::npos)
      << o.err;
}

TEST_F(CompareRun, DifferentUnitsPerEmCompare) {
  // DejaVu Sans has 2048 units per em, FreeSerif 1000.
  const std::string png = out_.file("d.png");
  const cli_testing::Outcome o = run_sheet({testing_helpers::ttf_font(), "--compare",
                                            testing_helpers::otf_font(), "-t", kText, "-o", png});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("5 of 5 lines changed"), std::string::npos) << o.err;
  const cli_png::Decoded d = cli_png::decode(png);
  ASSERT_TRUE(d.ok);
  // The picture's text entries name both fonts, so it can be traced back to its inputs. at()
  // throws for an absent key, which fails the test.
  EXPECT_EQ(d.texts.at("Font file"), testing_helpers::ttf_font());
  EXPECT_EQ(d.texts.at("Compare font file"), testing_helpers::otf_font());
  EXPECT_EQ(d.texts.at("Family"), "DejaVu Sans");
  EXPECT_EQ(d.texts.at("Compare family"), "FreeSerif");
  EXPECT_EQ(d.texts.at("Text"), kText);
}

TEST_F(CompareRun, VariableFontAtTwoDesignPoints) {
  struct Case {
    const char* a;
    const char* b;
    int status;
  };
  // Both sides are the same file, so the design points alone decide the result: different weights
  // give status 1, equal ones 0.
  for (const Case& c : {Case{"wght=400", "wght=700", 1}, Case{"wght=500", "wght=500", 0}}) {
    const std::string png = out_.file("v.png");
    const cli_testing::Outcome o =
        run_sheet({testing_helpers::variable_font(), "--compare", testing_helpers::variable_font(),
                   "--variations", c.a, "--compare-variations", c.b, "-t", "Hamburgefonstiv",
                   "-o", png});
    EXPECT_EQ(o.status, c.status) << c.a << " " << c.b << ": " << o.err;
    EXPECT_EQ(cli_png::decode(png).texts["Compare variations"], c.b);
  }
}

TEST_F(CompareRun, BadSecondFontIsNamed) {
  TempDir dir;
  testing_helpers::write_bytes(dir.file("fake.ttf"), "this is no font\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  const std::string a = testing_helpers::ttf_font();
  // Status 3 stands for a font that can't be used, 2 for options that are malformed or out of
  // place. For the absent file just the quoted path is expected, which leaves the wording of the
  // reason open.
  const std::vector<Case> cases = {
      {{a, "--compare", dir.file("fake.ttf")}, 3, "'" + dir.file("fake.ttf") + "' is not a font"},
      {{a, "--compare", dir.file("none.ttf")}, 3, "'" + dir.file("none.ttf") + "'"},
      {{a, "--compare", a, "--compare-face", "2"}, 3, "'" + a + "' has no face 2"},
      {{a, "--compare", testing_helpers::variable_font(), "--compare-variations", "wdth=5"}, 2,
       "for --compare-variations"},
      {{a, "--tolerance", "3"}, 2, "--tolerance belongs to a comparison"},
      {{a, "--compare", a, "--tolerance", "-1"}, 2, "invalid pixel count '-1'"},
      {{a, "--compare", a, "--tolerance", "many"}, 2, "invalid pixel count 'many'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The rest of the command line is valid, so the failure can come from nothing but the case's
    // own arguments.
    for (const char* more : {"-t", "abc", "-o"}) args.push_back(more);
    args.push_back(out_.file("bad.png"));
    const cli_testing::Outcome o = run_sheet(args);
    EXPECT_EQ(o.status, c.status) << c.said << ": " << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    // The output path is shared by the cases, so a picture left by one would also fail those after
    // it.
    EXPECT_FALSE(std::filesystem::exists(out_.file("bad.png"))) << c.said;
  }
}

TEST_F(CompareRun, PictureGoesToStandardOutput) {
  const cli_testing::Outcome o = run_sheet({testing_helpers::ttf_font(), "--compare",
                                            build("copy.ttf"), "-t", "abc", "-o", "-"});
  EXPECT_EQ(o.status, 0) << o.err;
  // A PNG starts with an eight-byte signature whose bytes 1 to 3 spell "PNG". Asking for more than
  // eight bytes also keeps substr within the string.
  ASSERT_GT(o.out.size(), 8u);
  EXPECT_EQ(o.out.substr(1, 3), "PNG");
}

}  // namespace
