/*
 * Builds a paged grid of a face's glyphs in two passes, and counts the characters of a map by
 * Unicode block. plan_grid applies the request's settings to the renderer, lists the cells, cuts
 * them to one page and measures each one; draw_grid then lays the same cells out again with images
 * and adds their labels. Both passes go through cell_line, so measured and drawn lines come from
 * the same code. draw_grid does not apply the settings itself: it needs the font as plan_grid left
 * it, and the same request.
 */
#include "sheet/glyph_grid.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "render/FontRenderer.h"
#include "sheet/label_text.h"
#include "sheet/line_runs.h"
#include "textutil/unicode_blocks.h"

namespace {

// Room below a cell's line image for its two label rows, and between cells.
constexpr uint32_t kLabelGap = 2;
// The first label starts kLabelGap under the line image and the second a row and another kLabelGap
// lower; the final 4 pixels separate the cell from the row below, since kCellGap widens cells
// only.
constexpr uint32_t kLabelsHeight = kLabelGap + 2 * kLabelRowHeight + kLabelGap + 4;
constexpr uint32_t kCellGap = 4;

// A line is zero-terminated, so glyph 0 (the missing-glyph box) is drawn
// as a character no map gives, U+FFFF, a noncharacter.
bool by_index(const GridCell& cell) { return !cell.encoded && cell.glyph != 0; }

// The one-glyph line of a cell: the character itself, or the glyph's index
// for a glyph no character reaches.
std::u16string cell_text(const GridCell& cell) {
  std::u16string text;
  if (by_index(cell)) {
    // The cast loses nothing: unencoded cells come from the index loop in grid_cells, which stops
    // below 0x10000.
    text.push_back(static_cast<char16_t>(cell.glyph));
  } else if (!cell.encoded) {
    text.push_back(u'\uFFFF');
  } else if (cell.code >= 0x10000) {
    // A UTF-16 surrogate pair: U+1F600 gives v = 0xF600, hence 0xD83D and 0xDE00.
    const uint32_t v = cell.code - 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
  } else {
    text.push_back(static_cast<char16_t>(cell.code));
  }
  return text;
}

// Lays out a cell's line (and draws it when `draw`): an unencoded glyph as
// a plain line of its index, whatever the request's shaping.
SheetLines cell_line(FontRenderer& font, const GridRequest& request, const GridCell& cell,
                     bool draw) {
  const SheetRequest& r = request.style;
  const int size = r.sizes.empty() ? 40 : r.sizes.front();
  // The renderer is shared by all cells, so the shaping found here is put back after an unencoded
  // glyph's line; the next encoded cell then gets the request's shaping again.
  const bool shaping = font.getShaping();
  if (!cell.encoded) font.setShaping(false);
  if (by_index(cell)) font.setGlyphIndices(true);
  SheetLines lines =
      lay_out_lines(font, {cell_text(cell)}, size, r.bold, r.italic, draw, nullptr, sheet_look(r));
  if (by_index(cell)) font.setGlyphIndices(false);
  if (!cell.encoded) font.setShaping(shaping);
  return lines;
}

}  // namespace

std::vector<GridCell> grid_cells(const FontRenderer& font, const GridRequest& request) {
  std::vector<CharGlyph> map;
  font.characterMap(&map);
  const uint32_t count = font.glyphCount();
  // The lowest character of each glyph (the map is in ascending order).
  std::vector<uint32_t> code_of(count, 0);
  std::vector<bool> reached(count, false);
  std::vector<GridCell> cells;
  for (const CharGlyph& e : map) {
    // The first character to reach a glyph wins, which is the lowest as the map ascends. The bound
    // check keeps a map entry past glyphCount from indexing outside the two vectors.
    if (e.glyph >= count || reached[e.glyph]) continue;
    // Tested before the glyph is marked reached, so a character outside the range does not claim
    // it. With a range of 0x370 to 0x3FF, a glyph mapped from both 0x41 and 0x391 is listed under
    // 0x391.
    if (request.ranged && (e.code < request.first || e.code > request.last)) continue;
    reached[e.glyph] = true;
    code_of[e.glyph] = e.code;
    if (request.order == GridOrder::kByCharacter) {
      GridCell cell;
      cell.glyph = e.glyph;
      cell.code = e.code;
      cell.encoded = true;
      cells.push_back(std::move(cell));
    }
  }
  // Glyph indices past 16 bits cannot be drawn by index (no sfnt font has
  // them); a range asks for characters only.
  const uint32_t by_index = std::min<uint32_t>(count, 0x10000);
  // By character, this pass only appends the glyphs no character reached, and nothing for a range.
  // By glyph, it makes the whole list, and a range keeps just the glyphs reached from inside it.
  for (uint32_t g = 0; g < by_index; ++g) {
    if (request.order == GridOrder::kByCharacter && (reached[g] || request.ranged)) continue;
    if (request.order == GridOrder::kByGlyph && request.ranged && !reached[g]) continue;
    GridCell cell;
    cell.glyph = g;
    cell.code = code_of[g];
    cell.encoded = reached[g];
    cells.push_back(std::move(cell));
  }
  return cells;
}

size_t grid_cell_of(const std::vector<GridCell>& cells, uint32_t code) {
  for (size_t i = 0; i < cells.size(); ++i) {
    // Unencoded cells hold code 0 as a filler, so they are passed over rather than compared.
    if (cells[i].encoded && cells[i].code >= code) return i;
  }
  return cells.size();
}

GridPlan plan_grid(FontRenderer& font, const GridRequest& request) {
  GridPlan plan;
  try {
    if (!apply_settings(font, request.style, &plan.settings)) {
      plan.stop = SheetStop::kBadSetting;
      return plan;
    }
    plan.cells = grid_cells(font, request);
    // Taken before the page is cut out, so a caller can tell how many cells all pages hold.
    plan.all_cells = plan.cells.size();
    // Both values are clamped, so first + count cannot overflow even with the default cell_count
    // of SIZE_MAX. With 100 cells, first_cell 90 and cell_count 20 leave the last 10; a first_cell
    // past the end leaves an empty page.
    const size_t first = std::min(request.first_cell, plan.cells.size());
    const size_t count = std::min(request.cell_count, plan.cells.size() - first);
    // The tail goes first, while the indices still count from the start of the full list.
    plan.cells.erase(plan.cells.begin() + static_cast<std::ptrdiff_t>(first + count),
                     plan.cells.end());
    plan.cells.erase(plan.cells.begin(), plan.cells.begin() + static_cast<std::ptrdiff_t>(first));
    for (GridCell& cell : plan.cells) cell.name = font.glyphName(cell.glyph);
    // Starting from the label of the highest code point keeps columns wide enough for a code point
    // label even when the glyphs are narrow or none is drawable.
    uint64_t line_width = label_text_width(code_point_label(0x10FFFF)), line_height = 0;
    uint64_t largest = 0, glyph = 0;
    for (GridCell& cell : plan.cells) {
      SheetLines lines = cell_line(font, request, cell, false);
      cell.failure = lines.stop;
      if (lines.stopped() || lines.lines.empty()) continue;  // drawn as an empty cell
      cell.drawable = true;
      SheetLine& l = lines.lines.front();
      cell.line.piece = 0;
      cell.line.measured = l.measured;
      cell.line.width = l.width;
      cell.line.height = l.height;
      cell.line.origin_x = l.origin_x;
      cell.line.origin_y = l.origin_y;
      cell.line.baseline_y = l.baseline_y;
      line_width = std::max<uint64_t>(line_width, l.width);
      line_height = std::max<uint64_t>(line_height, l.height);
      largest = std::max(largest, lines.largest_line);
      glyph = std::max(glyph, lines.largest_glyph);
    }
    // At least one column, as the rows are found by dividing by it. The division rounds up: 33
    // cells in 16 columns take 3 rows.
    plan.columns = std::max<uint32_t>(1, request.columns);
    const uint64_t rows = (plan.cells.size() + plan.columns - 1) / plan.columns;
    const uint64_t cell_w = line_width + kCellGap, cell_h = line_height + kLabelsHeight;
    const uint64_t width = cell_w * std::min<uint64_t>(plan.columns, plan.cells.size());
    const uint64_t height = cell_h * rows;
    plan.peak_bytes = render_peak_bytes(width, height, largest, glyph);
    // Sizes stay in 64 bits until this test passes, which makes the narrowing below lossless and
    // lets draw_grid cast cell positions to int.
    if (plan.peak_bytes > kRenderBudgetBytes || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
      plan.stop = SheetStop::kSheetTooLarge;
      return plan;
    }
    plan.rows = static_cast<uint32_t>(rows);
    plan.cell_width = static_cast<uint32_t>(cell_w);
    plan.cell_height = static_cast<uint32_t>(cell_h);
    plan.width = static_cast<uint32_t>(width);
    plan.height = static_cast<uint32_t>(height);
  } catch (const std::bad_alloc&) {
    plan.stop = SheetStop::kNoMemory;
  }
  return plan;
}

bool draw_grid(FontRenderer& font, const GridRequest& request, GridPlan* plan, RgbImage* target) {
  if (plan->stopped() || target == nullptr) return false;
  // Undoes the sum made in plan_grid, giving the tallest line's height; labels in a row thus align
  // whatever each glyph's own height.
  const uint32_t line_height = plan->cell_height - kLabelsHeight;
  for (size_t i = 0; i < plan->cells.size(); ++i) {
    const GridCell& cell = plan->cells[i];
    const int64_t x = int64_t(i % plan->columns) * plan->cell_width;
    const int64_t y = int64_t(i / plan->columns) * plan->cell_height;
    if (cell.drawable) {
      SheetLines lines;
      try {
        lines = cell_line(font, request, cell, true);
      } catch (const std::bad_alloc&) {
        lines.stop = SheetStop::kNoMemory;
      }
      // A thrown bad_alloc and a reported lack of memory end the same way, with the cells drawn so
      // far left on the target. After any other stop the cell merely goes without its image and
      // still gets its labels.
      if (lines.stop == SheetStop::kNoMemory) {
        plan->stop = SheetStop::kNoMemory;
        return false;
      }
      if (!lines.lines.empty() && lines.lines.front().image) {
        rgbimg_draw_image(target, lines.lines.front().image.get(), static_cast<int>(x),
                          static_cast<int>(y), 1.0f);
      }
    }
    const uint32_t room = plan->cell_width - kCellGap;
    const int64_t label_y = y + line_height + kLabelGap;
    draw_label_text(target, x, label_y,
                    cell.encoded ? code_point_label(cell.code) : "g" + std::to_string(cell.glyph),
                    room);
    draw_label_text(target, x, label_y + kLabelRowHeight + kLabelGap, cell.name, room);
  }
  return true;
}

namespace {

// Where the first block after `code` starts (0x110000 past the last), so
// that characters outside every block are grouped by the gap they fall in.
uint32_t next_block_start(uint32_t code) {
  size_t n = 0;
  const UnicodeBlock* blocks = unicode_blocks(&n);
  for (size_t i = 0; i < n; ++i) {
    if (blocks[i].first > code) return blocks[i].first;
  }
  return 0x110000;
}

}  // namespace

std::vector<BlockCount> block_coverage(const std::vector<CharGlyph>& map, uint32_t* total) {
  std::vector<BlockCount> counts;
  *total = 0;
  for (const CharGlyph& e : map) {
    ++*total;
    const UnicodeBlock* block = unicode_block_of(e.code);
    // The map is in ascending order, so a block's characters come together.
    bool same = false;
    if (!counts.empty()) {
      const BlockCount& last = counts.back();
      // Inside a block, the first code point and name identify it. Outside, two characters belong
      // together when the same block follows both, so a gap between blocks gets one entry.
      same = block ? last.first == block->first && last.name == block->name
                   : last.name == "(no block)" &&
                         next_block_start(last.last) == next_block_start(e.code);
    }
    if (!same) {
      BlockCount c;
      c.first = block ? block->first : e.code;
      c.last = block ? block->last : e.code;
      c.name = block ? block->name : "(no block)";
      counts.push_back(std::move(c));
    }
    // An entry outside the blocks spans only the characters met, growing with each one, while a
    // block's entry keeps the block's full range.
    if (!block) counts.back().last = e.code;
    ++counts.back().covered;
  }
  return counts;
}
