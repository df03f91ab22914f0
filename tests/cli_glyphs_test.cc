// glyphwick-sheet's views of the font's inventory, run as a process:
// --coverage against fontTools' count of the same cmap per block, --glyphs
// as a PNG whose cells are the grid the sheet module draws and whose
// metrics name each cell, the missing characters --metrics lists for a
// text, and the usage errors of the grid's options.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli_png.h"
#include "cli_run.h"
#include "imgkit/rgbimg.h"
#include "json_reader.h"
#include "render/FontRenderer.h"
#include "sheet/glyph_grid.h"
#include "sheet/sheet.h"
#include "test_helpers.h"

namespace {

using cli_testing::Outcome;
using cli_testing::run_sheet;
using namespace testing_helpers;
using test_json::Json;
using test_json::JsonReader;

// An unreadable line is reported as a failure yet keeps its place in the result, so cells and
// lines can still be addressed by their index in the output.
std::vector<Json> json_lines(const std::string& out) {
  std::vector<Json> lines;
  for (const std::string& line : cli_testing::lines_of(out)) {
    Json j;
    EXPECT_TRUE(JsonReader(line).read(&j)) << line;
    lines.push_back(j);
  }
  return lines;
}

// fontTools' count of a face's Unicode cmap per block of Blocks.txt: one
// line "FIRST COUNT" per block touched (FIRST in decimal), then "total N".
const char kCountBlocks[] = R"(
import sys
from fontTools.ttLib import TTFont
blocks = []
for line in open('/usr/share/unicode/Blocks.txt'):
    line = line.split('#')[0].strip()
    if not line:
        continue
    span, name = line.split(';')
    a, b = span.split('..')
    blocks.append((int(a, 16), int(b, 16)))
font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True)
order = font.getGlyphOrder()
cmap = font.getBestCmap() or {}
codes = [c for c in cmap if order.index(cmap[c]) != 0]
counts = {}
for c in codes:
    for a, b in blocks:
        if a <= c <= b:
            counts[a] = counts.get(a, 0) + 1
for a in sorted(counts):
    print(a, counts[a])
print('total', len(codes))
)";

TEST(Coverage, CountsPerBlockAsFontToolsDoes) {
  struct Face {
    std::string path;
    long face;
  };
  // Face 1 of the collection is there to show that --face selects the face whose characters are
  // counted; face 0 alone would pass even if the option were ignored.
  const Face faces[] = {{ttf_font(), 0}, {ttc_font(), 1}};
  for (const Face& f : faces) {
    TempDir dir;
    write_bytes(dir.file("count.py"), kCountBlocks);
    const std::string expected = cli_testing::command_output(
        "/usr/bin/python3 " + cli_testing::quoted(dir.file("count.py")) + " " +
        cli_testing::quoted(f.path) + " " + std::to_string(f.face));
    std::map<long, long> per_block;
    // Stays at -1 when the script prints no total, for instance because it failed to run, and the
    // assertion after the loop then stops the test with the script's output.
    long total = -1;
    for (const std::string& line : cli_testing::lines_of(expected)) {
      long a = 0, n = 0;
      // The two formats can't be confused: "total 5" doesn't start with a number, and a line such
      // as "128 96" doesn't start with the word.
      if (std::sscanf(line.c_str(), "total %ld", &n) == 1) {
        total = n;
      } else if (std::sscanf(line.c_str(), "%ld %ld", &a, &n) == 2) {
        per_block[a] = n;
      }
    }
    ASSERT_GT(total, 0) << expected;

    const Outcome o = run_sheet({f.path, "--coverage", "--face", std::to_string(f.face)});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<Json> lines = json_lines(o.out);
    ASSERT_FALSE(lines.empty());
    std::map<long, long> got;
    // The last line holds the totals and is left out. Writing i + 1 < size() instead of i < size()
    // - 1 avoids wrapping around on an empty list.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const Json& b = lines[i];
      // A null block has no counterpart in the script's counts, which hold just the blocks of
      // Blocks.txt. Such characters still enter the script's total.
      if (b["block"].kind == Json::kNull) continue;
      // The + 2 skips "U+", and the rest is read as hexadecimal: "U+0080" gives 128, the decimal
      // key the script prints. With "U+00FF" as the last, the size must be 255 - 128 + 1 = 128.
      const long first = std::strtol(b["first"].text.c_str() + 2, nullptr, 16);
      const long last = std::strtol(b["last"].text.c_str() + 2, nullptr, 16);
      got[first] = b["covered"].i();
      EXPECT_EQ(b["size"].i(), last - first + 1) << b["block"].text;
    }
    // Comparing whole maps catches errors both ways: a block the program leaves out, and one it
    // lists that the script found untouched.
    EXPECT_EQ(got, per_block) << f.path;
    EXPECT_EQ(lines.back()["total"]["characters"].i(), total);
  }
}

TEST(Coverage, SymbolAndCmapLessFonts) {
  const Outcome symbol = run_sheet({fixture("symbol.ttf"), "--coverage"});
  ASSERT_EQ(symbol.status, 0) << symbol.err;
  const std::vector<Json> s = json_lines(symbol.out);
  // One line for the single block touched and one for the totals.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["block"].text, "Private Use Area");
  EXPECT_EQ(s[0]["covered"].i(), 2);
  EXPECT_EQ(s[1]["total"]["glyphs"].i(), 4);

  const Outcome none = run_sheet({fixture("nocmap.ttf"), "--coverage"});
  ASSERT_EQ(none.status, 0) << none.err;
  const std::vector<Json> n = json_lines(none.out);
  // A font without a character map is not an error: the status is 0 and the totals line stands
  // alone, with no characters but with the glyphs still counted.
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]["total"]["characters"].i(), 0);
  EXPECT_EQ(n[0]["total"]["glyphs"].i(), 2);
}

TEST(Glyphs, WritesTheGridWithItsCellsAndRecipe) {
  TempDir dir;
  const std::string out = dir.file("grid.png");
  const Outcome o = run_sheet({ttf_font(), "--glyphs", "--range", "U+0041-U+0046", "--columns",
                               "4", "-s", "24", "--metrics", "-o", out});
  ASSERT_EQ(o.status, 0) << o.err;
  const cli_png::Decoded png = cli_png::decode(out);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.texts.at("Glyph grid"), "columns 4, U+0041-U+0046, by character");
  EXPECT_EQ(png.texts.at("Size"), "24");

  // The very pixels of the grid the sheet module draws.
  const std::vector<unsigned char> bytes = read_file(ttf_font());
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  // These fields must repeat the command line above: size 24, four columns and the range U+0041 to
  // U+0046. A value that differs on one side shows up as a different size or different pixels.
  GridRequest request;
  request.style.sizes = {24};
  request.columns = 4;
  request.ranged = true;
  request.first = 0x41;
  request.last = 0x46;
  GridPlan plan = plan_grid(font, request);
  RgbImagePtr grid(rgbimg_create(plan.width, plan.height, 4, kSheetBackgroundColor));
  ASSERT_TRUE(draw_grid(font, request, &plan, grid.get()));
  // The sizes are asserted before memcmp, because the length comes from the decoded picture and
  // the drawn grid must hold at least as many bytes.
  ASSERT_EQ(png.width, plan.width);
  ASSERT_EQ(png.height, plan.height);
  EXPECT_EQ(std::memcmp(png.pixels.data(), grid->pixels(), png.pixels.size()), 0);

  const std::vector<Json> cells = json_lines(o.out);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0]["code"].text, "U+0041");
  EXPECT_EQ(cells[0]["name"].text, "A");
  EXPECT_EQ(cells[0]["gid"].i(), int(font.glyphOf('A')));
  // Cell 5 is "F". With four columns it is at column 5 % 4 = 1 and row 5 / 4 = 1, so its corner is
  // exactly one cell width and one cell height from the origin: no gap or outer margin is added.
  EXPECT_EQ(cells[5]["cell"]["x"].i(), int(plan.cell_width));
  EXPECT_EQ(cells[5]["cell"]["y"].i(), int(plan.cell_height));
}

struct GlyphsErrorCase {
  const char* name;
  std::vector<std::string> args;  // after the font
  int status;
  const char* says;
};

// gtest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes. It has to stay in the namespace of the type.
void PrintTo(const GlyphsErrorCase& c, std::ostream* os) { *os << c.name; }

class GlyphsErrors : public testing::TestWithParam<GlyphsErrorCase> {};

TEST_P(GlyphsErrors, AreClear) {
  const GlyphsErrorCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {ttf_font()};
  // The table of cases is built before a temporary directory exists, so "OUT" marks the place
  // where this test's own path goes.
  for (const std::string& a : c.args) args.push_back(a == "OUT" ? dir.file("x.png") : a);
  const Outcome o = run_sheet(args);
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  EXPECT_TRUE(dir.entries().empty());  // no picture, not even a part of one
}

// The statuses keep the kinds of failure apart: 2 for wrong options, 4 for a range in which the
// font has no character, 8 for a picture too large. U+110000 is one past the last Unicode code
// point, U+10FFFF. One column at size 100 gives every glyph its own row, which makes the picture
// very tall.
const GlyphsErrorCase kGlyphsErrors[] = {
    {"UnknownOrder", {"--glyphs", "--glyph-order", "name", "-o", "OUT"}, 2,
     "invalid glyph order 'name'"},
    {"ZeroColumns", {"--glyphs", "--columns", "0", "-o", "OUT"}, 2, "invalid column count '0'"},
    {"InvertedRange", {"--glyphs", "--range", "U+00FF-U+0000", "-o", "OUT"}, 2, "invalid range"},
    {"PastUnicode", {"--glyphs", "--range", "U+0000-U+110000", "-o", "OUT"}, 2, "invalid range"},
    {"RangeWithoutGlyphs", {"--range", "41-5A", "-t", "a", "-o", "OUT"}, 2, "give --glyphs too"},
    {"GlyphsWithText", {"--glyphs", "-t", "a", "-o", "OUT"}, 2, "not a text"},
    {"CoverageWithPicture", {"--coverage", "-s", "12"}, 2, "makes no picture"},
    {"EmptyRange", {"--glyphs", "--range", "U+E000-U+E0FF", "-o", "OUT"}, 4,
     "no character in U+E000-U+E0FF"},
    {"PastTheBudget", {"--glyphs", "-s", "100", "--columns", "1", "-o", "OUT"}, 8,
     "memory budget"},
};
// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, GlyphsErrors, testing::ValuesIn(kGlyphsErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Glyphs, ByIndexEveryGlyphInItsOrder) {
  TempDir dir;
  const Outcome o = run_sheet({fixture("symbol.ttf"), "--glyphs", "--glyph-order", "index",
                               "--metrics", "-s", "32", "-o", dir.file("g.png")});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Json> cells = json_lines(o.out);
  ASSERT_EQ(cells.size(), 4u);
  // By index, position and glyph number agree from glyph 0 on, and glyphs without a character keep
  // their cell.
  for (int g = 0; g < 4; ++g) EXPECT_EQ(cells[size_t(g)]["gid"].i(), g);
  EXPECT_EQ(cells[1]["code"].text, "U+F041");
  EXPECT_EQ(cells[3]["code"].kind, Json::kNull);  // Z: no character reaches it
  // No --columns was given, so 16 is the default. The recipe names no range either, as none was
  // asked for.
  EXPECT_EQ(cli_png::decode(dir.file("g.png")).texts.at("Glyph grid"),
            "columns 16, by glyph index");
}

TEST(Metrics, NameTheMissingCharacters) {
  // KA and the Gurmukhi letter are not in DejaVu Sans; the emoji of the
  // joined sequence are outside the BMP, the joiner between them is not in
  // its map either.
  TempDir dir;
  // UTF-8 for a, U+0915, z on the first line, and U+1F469, U+200D, U+1F4BB, a space and U+0A15 on
  // the second.
  const std::string text =
      "a\xE0\xA4\x95z\n"
      "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB \xE0\xA8\x95";
  const Outcome o = run_sheet({ttf_font(), "-t", text, "--metrics", "-o", dir.file("m.png")});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Json> lines = json_lines(o.out);
  ASSERT_EQ(lines.size(), 2u);
  const Json& first = lines[0]["missing_characters"];
  ASSERT_EQ(first.items.size(), 1u);
  EXPECT_EQ(first.items[0].text, "U+0915");

  // The second line against the map read independently.
  const std::vector<unsigned char> bytes = read_file(ttf_font());
  FontRenderer font(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  std::vector<std::string> expected;
  for (uint32_t c : {0x1F469u, 0x200Du, 0x1F4BBu, 0x20u, 0x0A15u}) {
    char buf[16];
    // %04X pads to at least four digits and lets longer values grow, as the program writes them:
    // 0x20 becomes U+0020 and 0x1F469 becomes U+1F469.
    std::snprintf(buf, sizeof buf, "U+%04X", c);
    if (font.glyphOf(c) == 0) expected.push_back(buf);
  }
  std::vector<std::string> got;
  for (const Json& c : lines[1]["missing_characters"].items) got.push_back(c.text);
  // The vectors are compared in order, so the missing characters must be listed as they stand in
  // the text.
  EXPECT_EQ(got, expected);
  // Two empty lists would be equal too, so this makes sure that the comparison above had something
  // to compare.
  EXPECT_FALSE(got.empty());
}

}  // namespace
