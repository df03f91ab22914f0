// The font's inventory: its character map and coverage by Unicode block
// against fontTools' reading of the same files, the glyph grid's cells
// against one-character sheets, the order and range of cells, glyphs no
// character reaches, and grids that cannot be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/glyph_grid.h"
#include "sheet/request.h"
#include "sheet/sheet.h"
#include "test_helpers.h"
#include "textutil/unicode_blocks.h"

namespace {

using namespace testing_helpers;

std::unique_ptr<FontRenderer> open_font(const std::string& path, long face = 0) {
  const std::vector<unsigned char> bytes = read_file(path);
  return std::make_unique<FontRenderer>(bytes.data(), static_cast<uint32_t>(bytes.size()), face);
}

// fontTools' reading of a face's character map, the one FreeType takes: a
// Unicode map where there is one, else the Microsoft Symbol map. One line
// per character that gives a glyph other than .notdef: "code".
const char kReadCmap[] = R"(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True)
order = font.getGlyphOrder()
cmap = None
if 'cmap' in font:
    cmap = font.getBestCmap()
    if cmap is None:
        for t in font['cmap'].tables:
            if (t.platformID, t.platEncID) == (3, 0):
                cmap = t.cmap
for code in sorted(cmap or {}):
    if order.index(cmap[code]) != 0:
        print(code)
)";

std::vector<uint32_t> fonttools_codes(const std::string& path, long face) {
  TempDir dir;
  const std::string script = dir.file("read_cmap.py");
  write_bytes(script, kReadCmap);
  const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' " +
                              std::to_string(face);
  std::vector<uint32_t> codes;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return codes;
  unsigned long code = 0;
  while (std::fscanf(p, "%lu", &code) == 1) codes.push_back(static_cast<uint32_t>(code));
  EXPECT_EQ(pclose(p), 0) << command;
  return codes;
}

struct InventoryCase {
  const char* name;
  std::string (*path)();
  long face;
  bool empty;  // the face has no character map
};

void PrintTo(const InventoryCase& c, std::ostream* os) { *os << c.name; }

class Inventory : public testing::TestWithParam<InventoryCase> {};

TEST_P(Inventory, AsFontToolsReads) {
  const InventoryCase& c = GetParam();
  const std::string path = c.path();
  auto font = open_font(path, c.face);
  ASSERT_TRUE(font->loaded());
  std::vector<CharGlyph> map;
  EXPECT_EQ(font->characterMap(&map), !c.empty);
  const std::vector<uint32_t> expected = fonttools_codes(path, c.face);
  std::vector<uint32_t> codes;
  for (const CharGlyph& e : map) {
    codes.push_back(e.code);
    EXPECT_EQ(font->glyphOf(e.code), e.glyph);
  }
  EXPECT_EQ(codes, expected);
  if (!c.empty) {
    EXPECT_FALSE(codes.empty());
  }

  // The blocks counted independently: each code looked up in the table.
  std::map<uint32_t, uint32_t> per_block;  // block's first code -> characters
  uint32_t outside = 0;
  for (uint32_t code : expected) {
    const UnicodeBlock* b = unicode_block_of(code);
    if (b) {
      ++per_block[b->first];
    } else {
      ++outside;
    }
  }
  uint32_t total = 0;
  const std::vector<BlockCount> counts = block_coverage(map, &total);
  EXPECT_EQ(total, expected.size());
  uint32_t blocked = 0, unblocked = 0;
  for (const BlockCount& b : counts) {
    if (b.name == "(no block)") {
      unblocked += b.covered;
      continue;
    }
    EXPECT_EQ(b.covered, per_block[b.first]) << b.name;
    EXPECT_LE(b.covered, b.last - b.first + 1) << b.name;
    blocked += b.covered;
  }
  EXPECT_EQ(blocked + unblocked, total);
  EXPECT_EQ(unblocked, outside);
}

std::string dejavu() { return ttf_font(); }
std::string wqy() { return ttc_font(); }
std::string symbol() { return fixture("symbol.ttf"); }
std::string no_cmap() { return fixture("nocmap.ttf"); }

const InventoryCase kInventoryCases[] = {
    {"DejaVuSans", dejavu, 0, false},
    {"CjkSecondFace", wqy, 1, false},  // WenQuanYi Micro Hei Mono
    {"SymbolEncoded", symbol, 0, false},
    {"NoCharacterMap", no_cmap, 0, true},
};
INSTANTIATE_TEST_SUITE_P(Fonts, Inventory, testing::ValuesIn(kInventoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Inventory, BlockLookUpAtTheEdges) {
  ASSERT_NE(unicode_block_of(0x0000), nullptr);
  EXPECT_STREQ(unicode_block_of(0x007F)->name, "Basic Latin");
  EXPECT_STREQ(unicode_block_of(0x0080)->name, "Latin-1 Supplement");
  EXPECT_STREQ(unicode_block_of(0x0915)->name, "Devanagari");
  EXPECT_STREQ(unicode_block_of(0x10FFFF)->name, "Supplementary Private Use Area-B");
  EXPECT_EQ(unicode_block_of(0x2FE0), nullptr);  // unassigned: between two blocks
  EXPECT_EQ(unicode_block_of(0x110000), nullptr);
  // Characters in one gap share one "(no block)" entry; another gap has its own.
  uint32_t total = 0;
  const std::vector<BlockCount> counts =
      block_coverage({{0x41, 1}, {0x2FE0, 2}, {0x2FE1, 3}, {0x2FE5, 4}, {0x2FF0, 5},
                      {0x40000, 6}},
                     &total);
  EXPECT_EQ(total, 6u);
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts[0].name, "Basic Latin");
  EXPECT_EQ(counts[1].name, "(no block)");
  EXPECT_EQ(counts[1].covered, 3u);
  EXPECT_EQ(counts[1].first, 0x2FE0u);
  EXPECT_EQ(counts[1].last, 0x2FE5u);
  EXPECT_EQ(counts[2].covered, 1u);  // U+2FF0 is in a block
  EXPECT_EQ(counts[3].name, "(no block)");
}

TEST(Inventory, GlyphNamesFromTheFontsTables) {
  auto font = open_font(fixture("symbol.ttf"));
  ASSERT_EQ(font->glyphCount(), 4u);
  EXPECT_EQ(font->glyphName(0), ".notdef");
  EXPECT_EQ(font->glyphName(3), "Z");
  EXPECT_EQ(font->glyphName(4), "");  // past the last glyph
  auto dejavu_font = open_font(ttf_font());
  EXPECT_EQ(dejavu_font->glyphName(dejavu_font->glyphOf('A')), "A");
}

// ---------------------------------------------------------------------------
// Grid cells

bool cell_equals(const RgbImage* grid, int64_t x, int64_t y, const RgbImage* sheet) {
  if (x + sheet->w() > grid->w() || y + sheet->h() > grid->h()) return false;
  for (int r = 0; r < sheet->h(); ++r) {
    const unsigned char* a = grid->pixels() + ((y + r) * grid->w() + x) * 4;
    const unsigned char* b = sheet->pixels() + size_t(r) * sheet->w() * 4;
    if (std::memcmp(a, b, size_t(sheet->w()) * 4) != 0) return false;
  }
  return true;
}

struct CellCase {
  const char* name;
  int size;
  bool bold, italic, shaping;
};

void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

class GridCells : public testing::TestWithParam<CellCase> {};

TEST_P(GridCells, IsOneCharSheet) {
  const CellCase& c = GetParam();
  auto font = open_font(ttf_font());
  GridRequest request;
  request.style.sizes = {c.size};
  request.style.bold = c.bold;
  request.style.italic = c.italic;
  request.style.shaping = c.shaping;
  request.columns = 4;
  request.ranged = true;
  request.first = 0x41;  // A to F and fi: seven cells, two rows
  request.last = 0x46;
  GridPlan plan = plan_grid(*font, request);
  ASSERT_FALSE(plan.stopped());
  ASSERT_EQ(plan.cells.size(), 6u);
  EXPECT_EQ(plan.rows, 2u);
  RgbImagePtr grid(rgbimg_create(plan.width, plan.height, 4, kSheetBackgroundColor));
  ASSERT_TRUE(draw_grid(*font, request, &plan, grid.get()));
  for (size_t i = 0; i < plan.cells.size(); ++i) {
    const GridCell& cell = plan.cells[i];
    EXPECT_EQ(cell.code, 0x41 + i);
    EXPECT_TRUE(cell.encoded);
    auto alone = open_font(ttf_font());
    alone->setShaping(c.shaping);
    const std::string text(1, static_cast<char>(cell.code));
    RgbImagePtr sheet(make_sheet(*alone, text, c.size, c.bold, c.italic, kSheetBackgroundColor));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(cell_equals(grid.get(), int64_t(i % 4) * plan.cell_width,
                            int64_t(i / 4) * plan.cell_height, sheet.get()))
        << text;
  }
}

const CellCase kCellCases[] = {
    {"Plain40", 40, false, false, false},
    {"BoldItalic12", 12, true, true, false},
    {"Shaped100", 100, false, false, true},
};
INSTANTIATE_TEST_SUITE_P(Styles, GridCells, testing::ValuesIn(kCellCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridCells, UnencodedGlyphsComeLastAndDrawByIndex) {
  auto font = open_font(fixture("symbol.ttf"));
  GridRequest request;
  request.style.sizes = {32};
  request.columns = 2;
  GridPlan plan = plan_grid(*font, request);
  ASSERT_FALSE(plan.stopped());
  ASSERT_EQ(plan.cells.size(), 4u);
  // By character: A (U+F041), B (U+F042); then .notdef and Z by index.
  const uint32_t glyphs[] = {1, 2, 0, 3};
  const bool encoded[] = {true, true, false, false};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(plan.cells[i].glyph, glyphs[i]);
    EXPECT_EQ(plan.cells[i].encoded, encoded[i]);
    EXPECT_TRUE(plan.cells[i].drawable);
  }
  EXPECT_EQ(plan.cells[0].code, 0xF041u);
  EXPECT_EQ(plan.cells[3].name, "Z");
  RgbImagePtr grid(rgbimg_create(plan.width, plan.height, 4, kSheetBackgroundColor));
  ASSERT_TRUE(draw_grid(*font, request, &plan, grid.get()));
  // Z has A's outline: its cell, drawn by index, is A's cell.
  RgbImagePtr a(rgbimg_create(plan.cells[0].line.width, plan.cells[0].line.height, 4, 0));
  ASSERT_TRUE(a);
  for (int r = 0; r < a->h(); ++r) {
    std::memcpy(a->pixels() + size_t(r) * a->w() * 4, grid->pixels() + size_t(r) * grid->w() * 4,
                size_t(a->w()) * 4);
  }
  EXPECT_EQ(plan.cells[3].line.width, plan.cells[0].line.width);
  EXPECT_EQ(plan.cells[3].line.height, plan.cells[0].line.height);
  EXPECT_TRUE(cell_equals(grid.get(), plan.cell_width, plan.cell_height, a.get()));
  // and the renderer is left setting characters again.
  EXPECT_FALSE(font->getGlyphIndices());

  request.order = GridOrder::kByGlyph;
  GridPlan by_glyph = plan_grid(*font, request);
  ASSERT_EQ(by_glyph.cells.size(), 4u);
  for (uint32_t g = 0; g < 4; ++g) EXPECT_EQ(by_glyph.cells[g].glyph, g);
  EXPECT_TRUE(by_glyph.cells[1].encoded);
  EXPECT_FALSE(by_glyph.cells[3].encoded);
}

TEST(GridCells, FontsWithoutCharactersAndEmptyRanges) {
  auto font = open_font(fixture("nocmap.ttf"));
  GridRequest request;
  request.style.sizes = {32};
  GridPlan all = plan_grid(*font, request);
  ASSERT_FALSE(all.stopped());
  ASSERT_EQ(all.cells.size(), 2u);  // both glyphs, by index
  EXPECT_FALSE(all.cells[1].encoded);
  request.ranged = true;
  GridPlan none = plan_grid(*font, request);
  EXPECT_FALSE(none.stopped());
  EXPECT_TRUE(none.cells.empty());
  EXPECT_EQ(none.width, 0u);
  // A zero-width glyph (a space has width; a combining mark alone in a
  // face whose grid is asked at its range) is an empty, labelled cell.
  auto dejavu_font = open_font(ttf_font());
  GridRequest marks;
  marks.style.sizes = {40};
  marks.ranged = true;
  marks.first = 0x20;
  marks.last = 0x20;
  GridPlan space = plan_grid(*dejavu_font, marks);
  ASSERT_EQ(space.cells.size(), 1u);
  EXPECT_GT(space.width, 0u);
}

TEST(GridCells, AGridPastTheBudgetIsRefused) {
  auto font = open_font(ttc_font());
  GridRequest request;
  request.style.sizes = {100};
  request.columns = 16;
  GridPlan plan = plan_grid(*font, request);
  EXPECT_EQ(plan.stop, SheetStop::kSheetTooLarge);
  EXPECT_GT(plan.peak_bytes, kRenderBudgetBytes);
}

}  // namespace
