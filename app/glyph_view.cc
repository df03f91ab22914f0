/*
 * Lays a font's glyphs out in pages of 256 cells and puts facts about them into words. render
 * plans the page numbered page_, keeps the plan in plan_ and draws it; cell_at looks a pixel up in
 * that plan, so a page chosen by step_page or go_to_code can be clicked once render has run again.
 * click describes a cell and remembers it, which lets the next click report the kerning of the
 * pair. The block and missing-character searches work from their arguments and share none of this
 * state.
 */
#include "app/glyph_view.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <unordered_set>

#include "render/FontRenderer.h"
#include "sheet/label_text.h"
#include "sheet/sheet.h"
#include "textutil/text.h"
#include "textutil/unicode_names.h"

namespace {

// 6253 as "6,253".
std::string grouped(size_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left, this one included, are a multiple of 3: in 6253 that
    // is i = 1. The test on i keeps 253 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Takes 1/64 px and gives pixels to two decimals: 618 becomes "9.66".
std::string px(int32_t v64) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v64 / 64.0);
  return buf;
}

// A code above 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose high bits
// give 0xD83D and low ten bits 0xDE00.
std::u16string utf16_of(uint32_t code) {
  std::u16string s;
  if (code >= 0x10000) {
    s.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
    s.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
  } else {
    s.push_back(static_cast<char16_t>(code));
  }
  return s;
}

// The first glyph's advance in a shaped line, 1/64 px; 0 when it shapes to
// nothing.
int32_t first_advance(FontRenderer& font, const std::u16string& text) {
  std::vector<ShapedGlyph> glyphs;
  if (!font.lineGlyphs(text.c_str(), &glyphs) || glyphs.empty()) return 0;
  return glyphs.front().xAdvance;
}

}  // namespace

// The cell order and the on flag outlive a change of font. With the plan emptied, page_words gives
// "" and cell_at null until the next render.
void GlyphView::reset() {
  page_ = 0;
  all_cells_ = 0;
  plan_ = GridPlan();
  have_previous_ = false;
}

void GlyphView::set_by_index(bool on) {
  const GridOrder order = on ? GridOrder::kByGlyph : GridOrder::kByCharacter;
  if (order == request_.order) return;
  request_.order = order;
  page_ = 0;
}

size_t GlyphView::pages() const {
  // Rounds up: 6,253 cells give (6253 + 255) / 256 = 25. The floor of 1 lets callers take pages()
  // - 1 without wrapping below zero.
  return std::max<size_t>(1, (all_cells_ + kCellsPerPage - 1) / kCellsPerPage);
}

bool GlyphView::step_page(int delta) {
  // Signed arithmetic, so that one page back from page 0 is -1 and clamps to 0 instead of wrapping
  // to a huge page number.
  const int64_t wanted = static_cast<int64_t>(page_) + delta;
  const size_t next = static_cast<size_t>(std::clamp<int64_t>(wanted, 0, int64_t(pages()) - 1));
  if (next == page_) return false;
  page_ = next;
  return true;
}

bool GlyphView::go_to_code(const FontRenderer& font, uint32_t code) {
  // Searches a copy that asks for the whole face, so request_ still describes the page on show.
  // The position depends on the cell order in force: cell 600 is on page 600 / 256 = 2, counted
  // from 0.
  GridRequest all = request_;
  all.first_cell = 0;
  all.cell_count = SIZE_MAX;
  const std::vector<GridCell> cells = grid_cells(font, all);
  const size_t at = grid_cell_of(cells, code);
  if (at >= cells.size()) return false;
  page_ = at / kCellsPerPage;
  return true;
}

RgbImagePtr GlyphView::render(FontRenderer& font, const SheetRequest& style, uint32_t background,
                              std::string* problem) {
  request_.style = style;
  request_.style.text.clear();
  request_.style.sizes.resize(1);
  request_.columns = kColumns;
  request_.cell_count = kCellsPerPage;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second attempt serves a page_ past the end. With page_ at 20 and 1,000 cells the first
    // plan comes back empty but sets all_cells_, so pages() is 4, page_ becomes 3 and the plan is
    // made again from cell 768.
    request_.first_cell = page_ * kCellsPerPage;
    plan_ = plan_grid(font, request_);
    all_cells_ = plan_.all_cells;
    // A face with fewer glyphs than the page asked for: its last page.
    if (plan_.stopped() || !plan_.cells.empty() || page_ == 0) break;
    page_ = pages() - 1;
  }
  if (plan_.stopped()) {
    *problem = plan_.stop == SheetStop::kBadSetting
                   ? "the font refuses a setting: " + plan_.settings.refused_why
               : plan_.stop == SheetStop::kSheetTooLarge
                   ? "the glyph page would pass the memory budget of a Render at this size"
                   : "not enough memory for the glyph page";
    return nullptr;
  }
  if (plan_.cells.empty()) {
    *problem = "the face has no glyph";
    return nullptr;
  }
  RgbImagePtr picture;
  // A thrown bad_alloc and a null image end in the same message below.
  try {
    picture.reset(rgbimg_create(plan_.width, plan_.height, 4, background));
  } catch (const std::bad_alloc&) {
    picture.reset();
  }
  if (!picture || !draw_grid(font, request_, &plan_, picture.get())) {
    *problem = "not enough memory for the glyph page";
    return nullptr;
  }
  return picture;
}

std::string GlyphView::page_words() const {
  if (plan_.cells.empty()) return "";
  const size_t first = request_.first_cell + 1;
  return "glyphs " + grouped(first) + " to " + grouped(first + plan_.cells.size() - 1) + " of " +
         grouped(all_cells_) + ", page " + grouped(page_ + 1) + " of " + grouped(pages());
}

std::string GlyphView::recipe_words() const {
  return "columns " + std::to_string(kColumns) + ", cells " +
         std::to_string(request_.first_cell + 1) + " to " +
         std::to_string(request_.first_cell + plan_.cells.size()) +
         (by_index() ? ", by glyph index" : ", by character");
}

const GridCell* GlyphView::cell_at(int64_t x, int64_t y) const {
  // Negative pixels are turned away before the division, which would round -5 to column 0.
  if (x < 0 || y < 0 || plan_.cell_width == 0 || plan_.cell_height == 0) return nullptr;
  const int64_t column = x / plan_.cell_width, row = y / plan_.cell_height;
  // Without this a pixel right of the grid would count on into the next row: column 16 of row 0
  // has the index of row 1's first cell.
  if (column >= int64_t(plan_.columns)) return nullptr;
  const size_t i = static_cast<size_t>(row * plan_.columns + column);
  return i < plan_.cells.size() ? &plan_.cells[i] : nullptr;
}

std::string GlyphView::cell_words(const GridCell& cell) {
  std::string words = cell.encoded ? unicode_label(cell.code) : "no character";
  words += ", glyph " + std::to_string(cell.glyph);
  if (!cell.name.empty()) words += " " + cell.name;
  return words;
}

std::string GlyphView::click(FontRenderer& font, const GridCell& cell) {
  std::string out = cell_words(cell);
  // Every character that reaches the glyph, not only the first.
  std::vector<CharGlyph> map;
  font.characterMap(&map);
  std::string others;
  for (const CharGlyph& e : map) {
    if (e.glyph == cell.glyph && e.code != cell.code) others += " " + code_point_label(e.code);
  }
  if (!others.empty()) out += "; also" + others;
  GlyphFacts f;
  if (font.glyphFacts(cell.glyph, &f)) {
    if (f.units_per_em != 0) {
      out += "\nadvance " + std::to_string(f.advance) + ", bearings " +
             std::to_string(f.left_bearing) + " and " + std::to_string(f.right_bearing) +
             ", box " + std::to_string(f.x_min) + "," + std::to_string(f.y_min) + " to " +
             std::to_string(f.x_max) + "," + std::to_string(f.y_max) + " of " +
             std::to_string(f.units_per_em) + " units";
    }
    out += "\nat " + std::to_string(font.getSize()) + " px: advance " + px(f.advance_px) +
           ", bitmap " + std::to_string(f.box_px.w) + " x " + std::to_string(f.box_px.h) +
           " from " + std::to_string(f.box_px.x) + "," + std::to_string(f.box_px.y);
  }
  if (have_previous_) {
    out += "\nafter glyph " + std::to_string(previous_glyph_) +
           (previous_name_.empty() ? "" : " " + previous_name_) + ": kern " +
           std::to_string(font.legacyKerning(previous_glyph_, cell.glyph)) + " units";
    // Shaping works on text, so both glyphs need a character; the legacy kerning above needs just
    // their indices.
    if (previous_encoded_ && cell.encoded) {
      // The pair as shaping sets it: how much the first glyph's advance
      // changes with the second beside it (GPOS kerning and the like).
      const bool shaping = font.getShaping();
      // Shaping is on for the measurement whatever the user chose, and the choice is put back
      // after it. A first glyph 640 wide alone and 576 wide in the pair gives -64, shown as -1.00
      // px.
      font.setShaping(true);
      const int32_t alone = first_advance(font, utf16_of(previous_code_));
      const int32_t paired = first_advance(font, utf16_of(previous_code_) + utf16_of(cell.code));
      font.setShaping(shaping);
      out += ", shaped " + px(paired - alone) + " px";
    }
  }
  // Stored after the pair is described; any earlier, the glyph would be paired with itself.
  previous_glyph_ = cell.glyph;
  previous_code_ = cell.code;
  previous_encoded_ = cell.encoded;
  previous_name_ = cell.name;
  have_previous_ = true;
  return out;
}

std::vector<std::string> GlyphView::block_labels(const FontRenderer& font,
                                                 std::vector<uint32_t>* firsts) {
  std::vector<CharGlyph> map;
  font.characterMap(&map);
  uint32_t total = 0;
  std::vector<std::string> labels;
  firsts->clear();
  for (const BlockCount& b : block_coverage(map, &total)) {
    // Both ends belong to the block: 0 to 0x7F is 128 codes, and 95 covered give 95 * 100 / 128 =
    // 74 %.
    const uint32_t size = b.last - b.first + 1;
    std::string label = b.name + "  " + std::to_string(b.covered);
    if (b.name != "(no block)") {
      label += " / " + std::to_string(size) + " (" + std::to_string(b.covered * 100 / size) + " %)";
    }
    labels.push_back(label);
    firsts->push_back(b.first);
  }
  return labels;
}

std::string GlyphView::missing_words(const FontRenderer& font, const std::string& text,
                                     size_t limit) {
  const std::u16string wide = utf8_to_utf16(text.data(), text.size());
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> missing;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(wide[i + 1]) - 0xDC00);
      ++i;
    }
    // The insert comes last, so seen holds missing characters alone and a repeat of one is dropped
    // here.
    if (c == '\n' || font.glyphOf(c) != 0 || !seen.insert(c).second) continue;
    missing.push_back(c);
  }
  std::string out;
  for (size_t i = 0; i < missing.size() && i < limit; ++i) {
    out += (out.empty() ? "" : "\n") + unicode_label(missing[i]);
  }
  if (missing.size() > limit) {
    out += "\nand " + std::to_string(missing.size() - limit) + " more";
  }
  return out;
}

bool GlyphView::next_missing(const FontRenderer& font, const std::string& text, size_t from,
                             size_t* start, size_t* end) {
  auto search = [&](size_t begin, size_t stop) {
    for (size_t i = begin; i < stop && i < text.size();) {
      // At least one byte is stepped over, so the loop ends even where the sequence length comes
      // back as 0.
      const size_t n = std::max<size_t>(1, utf8_sequence_length(text, i));
      if (text[i] != '\n') {
        const std::u16string wide = utf8_to_utf16(text.data() + i, n);
        uint32_t c = wide.empty() ? 0 : wide[0];
        if (wide.size() == 2) c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(wide[1]) - 0xDC00);
        if (font.glyphOf(c) == 0) {
          *start = i;
          *end = i + n;
          return true;
        }
      }
      i += n;
    }
    return false;
  };
  // The second search covers the bytes before `from`. When neither finds a character, *start and
  // *end are left as they were.
  return search(std::min(from, text.size()), text.size()) || search(0, from);
}
