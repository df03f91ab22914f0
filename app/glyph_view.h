// The window's view of the font's glyphs: the face's glyph grid a page at a
// time (sheet/glyph_grid.h draws it, cell for cell as glyphwick-sheet
// --glyphs does), the glyph under the pointer, the facts of a clicked glyph
// with the kerning of the pair it makes with the glyph clicked before, the
// Unicode blocks the face covers to jump to, and the characters of a text
// the face lacks, named. Needs no display: WMain shows what it makes.
//
// A page holds kCellsPerPage cells, so a face of 65,535 glyphs draws only
// the page on show; the renderer keeps the glyphs it drew, so coming back
// to a page draws it from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imgkit/rgbimg.h"
#include "sheet/glyph_grid.h"
#include "sheet/request.h"

class FontRenderer;

class GlyphView {
 public:
  static constexpr size_t kCellsPerPage = 256;
  static constexpr uint32_t kColumns = 16;

  /// The view is on show instead of the text's sheet.
  bool on() const { return on_; }
  void set_on(bool on) { on_ = on; }
  /// A new font: the first page, and no glyph clicked before.
  void reset();

  /// Cells by character (the glyphs no character reaches after them) or
  /// every glyph by its index; a change goes back to the first page.
  bool by_index() const { return request_.order == GridOrder::kByGlyph; }
  void set_by_index(bool on);

  /// The page on show (from 0) and how many the face has (1 at least once
  /// a page was drawn).
  size_t page() const { return page_; }
  size_t pages() const;
  /// Moves `delta` pages, kept within the face; true when the page changed.
  bool step_page(int delta);
  /// The page that holds `code` (or the next character above it that the
  /// face has), drawn next; false when the face has none at or above it.
  bool go_to_code(const FontRenderer& font, uint32_t code);

  /// The page's grid drawn with `style` (size, styles, shaping, variations)
  /// on `background`; null with the reason in *problem when it cannot be
  /// made.
  RgbImagePtr render(FontRenderer& font, const SheetRequest& style, uint32_t background,
                     std::string* problem);
  /// "glyphs 1 to 256 of 6,253, page 1 of 25" for the page drawn last.
  std::string page_words() const;
  /// How the grid on show is laid out, for the PNG of its export.
  std::string recipe_words() const;

  /// The cell under pixel (x, y) of the page drawn last; null for none.
  const GridCell* cell_at(int64_t x, int64_t y) const;
  /// "U+0041 LATIN CAPITAL LETTER A, glyph 36 A": the cell in one line.
  static std::string cell_words(const GridCell& cell);
  /// The facts of a clicked cell's glyph (index, name, characters,
  /// advance, bearings and box in font units and pixels at the size), with
  /// the kerning of the pair it makes after the cell clicked before (the
  /// legacy table's and the shaped one's); the cell becomes the previous.
  std::string click(FontRenderer& font, const GridCell& cell);

  /// The blocks the face covers: "Basic Latin  95 / 128 (74 %)", and the
  /// first character of each, for a menu that jumps there.
  static std::vector<std::string> block_labels(const FontRenderer& font,
                                               std::vector<uint32_t>* firsts);

  /// The characters of `text` the face's character map lacks, each once in
  /// the order of first use, at most `limit` of them named one a line
  /// ("U+0915 DEVANAGARI LETTER KA"), with a last line saying how many
  /// more; "" when none is missing.
  static std::string missing_words(const FontRenderer& font, const std::string& text,
                                   size_t limit = 40);
  /// The bytes [*start, *end) of the first character at or after byte
  /// `from` of `text` that the face's character map lacks, the search
  /// going round to the start once; false when none is missing.
  static bool next_missing(const FontRenderer& font, const std::string& text, size_t from,
                           size_t* start, size_t* end);

 private:
  bool on_ = false;
  size_t page_ = 0;
  size_t all_cells_ = 0;
  GridRequest request_;
  GridPlan plan_;
  // The glyph clicked before, for the pair it makes with the next.
  bool have_previous_ = false;
  uint32_t previous_glyph_ = 0;
  uint32_t previous_code_ = 0;
  bool previous_encoded_ = false;
  std::string previous_name_;
};
