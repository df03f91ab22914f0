/*
 * Draws a face's glyphs as a grid or counts its characters per Unicode block, and returns the exit
 * status. Both runs open the font through open_run_font and stop with its status if that fails.
 * The grid run turns the options into a GridRequest, has plan_grid lay out the cells, refuses a
 * stopped or empty plan, and only then allocates and draws the picture. The coverage run makes no
 * picture and works from the character map alone. A separate helper lists the characters of a text
 * line that the face lacks.
 */
#include "cli/glyphs.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/render_options.h"
#include "cli/run.h"
#include "imgkit/rgbimg.h"
#include "render/FontRenderer.h"
#include "sheet/glyph_grid.h"
#include "sheet/label_text.h"
#include "sheet/sheet.h"
#include "textutil/text.h"

namespace sheet_cli {
namespace {

// The grid is drawn at one size: the first of o.sizes, or 40 when none was given. Further sizes
// are not read here.
GridRequest grid_request(const Options& o) {
  GridRequest r;
  r.style.sizes = {o.sizes.empty() ? 40 : o.sizes.front()};
  r.style.bold = o.bold;
  r.style.italic = o.italic;
  r.style.shaping = o.shape;
  r.style.shape = ShapeOptions{o.features, o.script, o.language, o.direction};
  r.style.variations = o.variations;
  r.style.instance = o.instance;
  apply_rendering(o, &r.style);
  r.columns = o.columns;
  r.order = o.by_index ? GridOrder::kByGlyph : GridOrder::kByCharacter;
  r.ranged = o.ranged;
  r.first = o.range_first;
  r.last = o.range_last;
  return r;
}

std::string json_rect_of(const TextRect& r) {
  return "{\"x\":" + std::to_string(r.x) + ",\"y\":" + std::to_string(r.y) +
         ",\"w\":" + std::to_string(r.w) + ",\"h\":" + std::to_string(r.h) + "}";
}

// One --metrics line of a cell.
std::string cell_json(const GridPlan& plan, size_t i) {
  const GridCell& c = plan.cells[i];
  // Cells fill row by row: with 16 columns, cell 18 lands in column 2 of row 1, so cells 50 wide
  // and 60 high put it at x 100, y 60. The cast comes before the multiplication so that the
  // product is formed in 64 bits.
  const uint64_t x = uint64_t(i % plan.columns) * plan.cell_width;
  const uint64_t y = uint64_t(i / plan.columns) * plan.cell_height;
  return "{\"gid\":" + std::to_string(c.glyph) + ",\"code\":" +
         (c.encoded ? "\"" + code_point_label(c.code) + "\"" : std::string("null")) +
         ",\"name\":" + json_string(c.name) + ",\"cell\":{\"x\":" + std::to_string(x) +
         ",\"y\":" + std::to_string(y) + ",\"w\":" + std::to_string(plan.cell_width) +
         ",\"h\":" + std::to_string(plan.cell_height) + "},\"measured\":" +
         (c.drawable ? json_rect_of(c.line.measured) : std::string("null")) + "}";
}

// Why the grid cannot be drawn; its exit status.
int report_grid_stop(const Options& o, const GridPlan& plan, std::FILE* err) {
  switch (plan.stop) {
    case SheetStop::kBadSetting:
      if (plan.settings.refused == SheetSetting::kInstance) {
        message(err, "invalid instance " + quoted_value(o.instance) + " for --instance: " +
                         plan.settings.refused_why);
      } else if (plan.settings.refused == SheetSetting::kVariations) {
        message(err, "invalid axis settings " + quoted_value(o.variations) +
                         " for --variations: " +
                         plan.settings.refused_why);
      } else {
        message(err, plan.settings.refused_why);
      }
      return kExitUsage;
    case SheetStop::kSheetTooLarge:
      message(err, "the glyph grid of " + std::to_string(plan.cells.size()) + " glyphs would need " +
                       std::to_string(plan.peak_bytes >> 20) + " MiB at size " +
                       std::to_string(o.sizes.front()) + ", past the " +
                       std::to_string(kRenderBudgetBytes >> 20) +
                       " MiB memory budget of a Render; ask for fewer with --range");
      return kExitTooLarge;
    // A stop without a case above is told as a memory failure, so a new kind of SheetStop needs
    // its own case here to get its own message.
    default:
      message(err, "not enough memory for the glyph grid");
      return kExitNoMemory;
  }
}

}  // namespace

std::string glyph_grid_words(const Options& o) {
  if (!o.glyphs) return "";
  std::string words = "columns " + std::to_string(o.columns);
  if (o.ranged) {
    words += ", " + code_point_label(o.range_first) + "-" + code_point_label(o.range_last);
  }
  return words + (o.by_index ? ", by glyph index" : ", by character");
}

int run_glyphs(const Options& o, std::FILE* out, std::FILE* err) {
  std::unique_ptr<FontRenderer> font;
  int status = open_run_font(o, err, &font);
  if (status != kExitOk) return status;
  const GridRequest request = grid_request(o);
  GridPlan plan = plan_grid(*font, request);
  // Stops are looked at before emptiness, so that a refused setting is not told as a face without
  // glyphs.
  if (plan.stopped()) return report_grid_stop(o, plan, err);
  if (plan.cells.empty()) {
    message(err, o.ranged ? "nothing to render: the face has no character in " +
                                code_point_label(o.range_first) + "-" +
                                code_point_label(o.range_last)
                          : std::string("nothing to render: the face has no glyph"));
    return kExitNothing;
  }
  RgbImagePtr picture;
  try {
    picture.reset(rgbimg_create(plan.width, plan.height, 4,
                                request.style.background.value_or(kSheetBackgroundColor)));
  } catch (const std::bad_alloc&) {
    // A failed allocation becomes an empty pointer and so shares the message and status of a
    // failed draw_grid; the || below keeps draw_grid from being called without a picture.
    picture.reset();
  }
  if (!picture || !draw_grid(*font, request, &plan, picture.get())) {
    message(err, "not enough memory for the glyph grid");
    return kExitNoMemory;
  }
  // The lines are printed after the drawing has succeeded and before the PNG is written, so a
  // failed write here returns without a picture.
  if (o.metrics) {
    for (size_t i = 0; i < plan.cells.size(); ++i) {
      std::fprintf(out, "%s\n", cell_json(plan, i).c_str());
    }
    // The results of fprintf are not looked at: fflush brings out errors of text still buffered,
    // and ferror those of an earlier write.
    if (std::fflush(out) != 0 || std::ferror(out)) {
      message(err, std::string("cannot write the metrics: ") + std::strerror(errno));
      return kExitOutput;
    }
  }
  return write_picture(o, *font, "", *picture, out, err);
}

int run_coverage(const Options& o, std::FILE* out, std::FILE* err) {
  std::unique_ptr<FontRenderer> font;
  int status = open_run_font(o, err, &font);
  if (status != kExitOk) return status;
  std::vector<CharGlyph> map;
  font->characterMap(&map);
  uint32_t total = 0;
  const std::vector<BlockCount> blocks = block_coverage(map, &total);
  for (const BlockCount& b : blocks) {
    // This text must match the name block_coverage gives such an entry; its block and size are
    // then printed as null.
    const bool in_block = b.name != "(no block)";
    std::fprintf(out, "{\"block\":%s,\"first\":\"%s\",\"last\":\"%s\",\"covered\":%u,\"size\":%s}\n",
                 in_block ? json_string(b.name).c_str() : "null",
                 code_point_label(b.first).c_str(), code_point_label(b.last).c_str(), b.covered,
                 in_block ? std::to_string(b.last - b.first + 1).c_str() : "null");
  }
  std::fprintf(out, "{\"total\":{\"characters\":%u,\"blocks\":%zu,\"glyphs\":%u}}\n", total,
               blocks.size(), font->glyphCount());
  if (std::fflush(out) != 0 || std::ferror(out)) {
    message(err, std::string("cannot write the coverage: ") + std::strerror(errno));
    return kExitOutput;
  }
  return kExitOk;
}

// The line is walked as UTF-16, so surrogate pairs are joined before the font is asked. Glyph 0
// counts as missing, and a character that occurs twice is listed twice.
std::vector<uint32_t> missing_characters(const FontRenderer& font, const std::string& line) {
  const std::u16string wide = utf8_to_utf16(line.data(), line.size());
  std::vector<uint32_t> missing;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    // The length test keeps the look-ahead inside the string. A surrogate without its partner is
    // looked up under its own value.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      // For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step of i
      // then passes over the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(wide[i + 1]) - 0xDC00);
      ++i;
    }
    if (font.glyphOf(c) == 0) missing.push_back(c);
  }
  return missing;
}

}  // namespace sheet_cli
