// The font's inventory as pictures and counts: every glyph of a face in a
// grid of cells, and the characters it covers counted by Unicode block.
//
// A cell is the very line image a one-character sheet of that glyph makes
// (framed, with its guides, at the request's size and styles), set at the
// cell's top-left, with the glyph's code point and name written below it.
// Glyphs that no character reaches are drawn by their index. Cells are
// ordered by character, the unencoded glyphs after them by index, or all
// by glyph index. The grid's picture is budgeted like a sheet's: a grid
// that would pass the memory budget of a Render is refused before any
// pixel is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "render/text_types.h"
#include "sheet/request.h"

class FontRenderer;

/// The order of a grid's cells.
enum class GridOrder { kByCharacter, kByGlyph };

/// What a grid shows and how.
struct GridRequest {
  SheetRequest style;  ///< size (the first of sizes), styles, shaping, variations, mode and colours; no text
  uint32_t columns = 16;
  /// Only the characters first..last (encoded glyphs only) when set.
  bool ranged = false;
  uint32_t first = 0, last = 0x10FFFF;
  GridOrder order = GridOrder::kByCharacter;
  /// A page of the grid: its cells from the first_cell'th on, at most
  /// cell_count of them (the window shows a large face a page at a time).
  size_t first_cell = 0;
  size_t cell_count = SIZE_MAX;
};

/// One cell: a glyph and the character that reaches it.
struct GridCell {
  uint32_t glyph = 0;
  uint32_t code = 0;     ///< the lowest character that gives the glyph
  bool encoded = false;  ///< false for a glyph no character reaches
  std::string name;      ///< the glyph's name in the font, or ""
  SheetLine line;        ///< its one-glyph line, measured (no image kept)
  bool drawable = false; ///< false when the glyph has no ink and no width, or does not load
  SheetStop failure = SheetStop::kNone;  ///< why it is not drawable
};

/// The grid measured: its cells, the cell size and the picture's.
struct GridPlan {
  std::vector<GridCell> cells;  ///< the page's cells
  size_t all_cells = 0;         ///< the cells of every page together
  uint32_t columns = 0, rows = 0;
  uint32_t cell_width = 0, cell_height = 0;
  uint32_t width = 0, height = 0;
  uint64_t peak_bytes = 0;
  SheetStop stop = SheetStop::kNone;  ///< kBadSetting, kSheetTooLarge or kNoMemory
  SheetPlan settings;                 ///< the refused setting, when stop is kBadSetting
  bool stopped() const { return stop != SheetStop::kNone; }
};

/// The cells of the face as the request orders and limits them, every
/// page of them (their names left empty: the plan names its page's).
std::vector<GridCell> grid_cells(const FontRenderer& font, const GridRequest& request);

/// The index among grid_cells of the first cell whose character is `code`
/// or the next one above it that the grid shows; the number of cells when
/// none is.
size_t grid_cell_of(const std::vector<GridCell>& cells, uint32_t code);

/// Applies the request's settings and measures every cell.
GridPlan plan_grid(FontRenderer& font, const GridRequest& request);

/// Draws every cell onto `target` (at least plan.width x plan.height, filled
/// with the background by the caller). False when a cell's image cannot be
/// made (plan->stop is then kNoMemory) or for a stopped plan.
bool draw_grid(FontRenderer& font, const GridRequest& request, GridPlan* plan, RgbImage* target);

/// The characters a face covers in one Unicode block.
struct BlockCount {
  uint32_t first = 0, last = 0;  ///< the block's range
  std::string name;              ///< "(no block)" for characters outside every block
  uint32_t covered = 0;
};

/// Coverage by block, in ascending order, of every block the map touches;
/// *total receives the characters in all.
std::vector<BlockCount> block_coverage(const std::vector<CharGlyph>& map, uint32_t* total);
