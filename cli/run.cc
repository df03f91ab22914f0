#include "cli/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "cli/compare_run.h"
#include "cli/glyphs.h"
#include "cli/info.h"
#include "cli/render_options.h"
#include "cli/run_steps.h"
#include "common/version.h"
#include "imgkit/rgbimg.h"
#include "platform/platform.h"
#include "render/FontRenderer.h"
#include "render/font_info.h"
#include "pngout/png_out.h"
#include "sheet/recipe.h"
#include "sheet/request.h"
#include "sheet/sheet.h"
#include "textutil/text.h"

namespace sheet_cli {
namespace {

// Failure to read: an errno value, or 0 when the stream only reported an
// error without one.
bool read_all(std::FILE* in, std::vector<unsigned char>* bytes, int* error) {
  unsigned char buffer[65536];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, in);
    bytes->insert(bytes->end(), buffer, buffer + n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(in)) {
    *error = errno;
    return false;
  }
  return true;
}

std::string reason(int error) { return error ? std::strerror(error) : "read error"; }

// Why the platform layer refused to open a file, in words for the user.
std::string open_failure(const std::string& path) {
  int error = errno;
  bool regular = false;
  int lookup_error = 0;
  if (!platform::look_up_path(path.c_str(), &regular, &lookup_error))
    return std::strerror(lookup_error);
  if (!regular) return "not a regular file";
  return reason(error);
}


}  // namespace

// Tells why the font refused a setting of the request; the usage status.
int report_refused(const Options& o, const SheetPlan& plan, std::FILE* err) {
  switch (plan.refused) {
    case SheetSetting::kInstance:
      message(err, "invalid instance " + quoted_value(o.instance) + " for --instance: " +
                       plan.refused_why);
      break;
    case SheetSetting::kVariations:
      message(err, "invalid axis settings " + quoted_value(o.variations) +
                         " for --variations: " +
                       plan.refused_why);
      break;
    case SheetSetting::kShaping:
    case SheetSetting::kNone:
      message(err, plan.refused_why);
      break;
  }
  std::fprintf(err, "Try '%s --help' for more information.\n", kProgramName);
  return kExitUsage;
}

// A line that is not UTF-8 is still drawn, its stray bytes as single
// characters as the window's text field takes them; the user is told.
void warn_malformed_utf8(const std::vector<std::string>& pieces, std::FILE* err) {
  for (size_t p = 0; p < pieces.size(); ++p) {
    const std::string& line = pieces[p];
    for (size_t i = 0; i < line.size(); ++i) {
      if (static_cast<unsigned char>(line[i]) < 0x80) continue;
      const size_t n = utf8_sequence_length(line, i);
      if (n == 0) {
        message(err, "warning: line " + std::to_string(p + 1) + " is not valid UTF-8 at byte " +
                         std::to_string(i + 1) +
                         " (a stray byte or a surrogate); such bytes are drawn as single "
                         "characters");
        break;
      }
      i += n - 1;
    }
  }
}

// The font file opened as the renderer's face. kExitOk, or kExitFont with
// the reason told (for a face the file lacks, which faces it has).
int open_font(const Options& o, std::FILE* err, std::unique_ptr<FontRenderer>* font) {
  FontFile file;
  if (!read_font(o.font, &file, err)) return kExitFont;
  const long faces = file.faces;
  const FontFileError error = open_font_face(&file, o.face, font);
  if (error == FontFileError::kNone) return kExitOk;
  message(err, font_file_problem(error, 0, quoted_font(o.font), o.face, faces));
  return kExitFont;
}

// The output named a folder: "somedir/", or the name of one that exists.
bool output_is_folder(const std::string& path) {
  return (!path.empty() && path.back() == '/') || platform::is_folder(path.c_str());
}

// A waterfall has its sizes written at the left unless --no-labels.
bool labelled(const Options& o) { return o.sizes_given && o.labels; }

// The text from -t, -f or `in`. kExitOk, or kExitTextInput with the reason
// told.
int read_text(const Options& o, std::FILE* in, std::FILE* err, std::string* text) {
  if (o.text_from == Options::TextFrom::kArgument) {
    *text = o.text;
    return kExitOk;
  }
  std::vector<unsigned char> bytes;
  int error = 0;
  if (o.text_from == Options::TextFrom::kFile) {
    std::FILE* f = platform::open_file_for_reading(o.text.c_str());
    if (!f) {
      message(err, "cannot read text file '" + o.text + "': " + open_failure(o.text));
      return kExitTextInput;
    }
    bool ok = read_all(f, &bytes, &error);
    std::fclose(f);
    if (!ok) {
      message(err, "cannot read text file '" + o.text + "': " + reason(error));
      return kExitTextInput;
    }
  } else if (!read_all(in, &bytes, &error)) {
    message(err, "cannot read the text from standard input: " + reason(error));
    return kExitTextInput;
  }
  text->assign(bytes.begin(), bytes.end());
  // A zero byte would end its line for the renderer while --metrics and the
  // PNG's text chunk kept the rest: no text file holds one, so refuse it.
  const size_t zero = text->find('\0');
  if (zero != std::string::npos) {
    const size_t line = 1 + static_cast<size_t>(std::count(text->begin(), text->begin() + zero, '\n'));
    message(err, std::string(o.text_from == Options::TextFrom::kFile ? "text file '" + o.text + "'"
                                                                     : "the text on standard input") +
                     " holds a zero byte (line " + std::to_string(line) + ", byte " +
                     std::to_string(zero + 1) + "): it is no text");
    return kExitTextInput;
  }
  return kExitOk;
}

// The start of a line for a message, quoted as JSON: at most its first 40
// characters (whole UTF-8 sequences), and its length when it is longer, so
// that a line of a megabyte does not fill the terminal.
std::string quote_line_start(const std::string& line) {
  constexpr size_t kShown = 40;
  size_t end = 0, characters = 0;
  while (end < line.size() && characters < kShown) {
    const size_t n = utf8_sequence_length(line, end);
    end += n == 0 ? 1 : n;
    ++characters;
  }
  if (end >= line.size()) return json_string(line);
  return json_string(line.substr(0, end)) + "... (" + std::to_string(line.size()) + " bytes)";
}

// Tells why the plan or its draw stopped; the exit status for it.
int report_stop(const SheetPlan& plan, std::FILE* err) {
  if (plan.stop == SheetStop::kBadSetting) return kExitUsage;  // told before
  const int size = plan.stop_block < plan.blocks.size() ? plan.blocks[plan.stop_block].size : 0;
  if (plan.whole) {
    message(err, "the waterfall would need " + std::to_string(plan.stop_bytes >> 20) +
                     " MiB by size " + std::to_string(size) + ", past the " +
                     std::to_string(kRenderBudgetBytes >> 20) + " MiB memory budget of a Render");
    return kExitTooLarge;
  }
  const SheetLines* stopped = plan.stopped_lines();
  if (!stopped) {
    message(err, "not enough memory for the text");
    return kExitNoMemory;
  }
  const SheetLines& lines = *stopped;
  const std::vector<std::string>& pieces = plan.pieces;
  const size_t p = lines.stop_piece;
  const std::string line = "line " + std::to_string(p + 1) + " (" +
                           quote_line_start(p < pieces.size() ? pieces[p] : "") + ") ";
  const std::string why = line + stop_reason(lines, size);
  switch (lines.stop) {
    case SheetStop::kUnmeasurable:
      message(err, "nothing to render: " + why);
      return kExitNothing;
    case SheetStop::kBrokenFont:
      message(err, why);
      return kExitFont;
    case SheetStop::kLineTooLarge:
    case SheetStop::kSheetTooLarge:
      message(err, why);
      return kExitTooLarge;
    case SheetStop::kNoMemory:
    case SheetStop::kCancelled:  // the command line runs without a progress callback
    case SheetStop::kBadSetting:
    case SheetStop::kNone:
      break;
  }
  message(err, why);
  return kExitNoMemory;
}

// The request the options make of `text`.
SheetRequest sheet_request(const Options& o, const std::string& text) {
  SheetRequest r;
  r.text = text;
  r.sizes = o.sizes;
  r.bold = o.bold;
  r.italic = o.italic;
  r.shaping = o.shape;
  r.shape = ShapeOptions{o.features, o.script, o.language, o.direction};
  r.variations = o.variations;
  r.instance = o.instance;
  r.size_labels = labelled(o);
  r.want_glyphs = o.metrics;
  apply_rendering(o, &r);
  return r;
}

// The plan's line reports as the metrics tell them.
std::vector<LineReport> line_reports(const SheetPlan& plan) {
  std::vector<LineReport> reports;
  for (const SheetLineReport& l : plan.reports) {
    LineReport r;
    r.size = l.size;
    r.line = static_cast<int>(l.piece) + 1;
    r.text = l.piece < plan.pieces.size() ? plan.pieces[l.piece] : "";
    r.measured = l.measured;
    r.rendered_ok = l.rendered_ok;
    r.rendered = l.rendered;
    r.left = l.left;
    r.top = l.top;
    r.width = l.width;
    r.height = l.height;
    r.missing = l.missing;
    r.glyphs = l.glyphs;
    r.rendering = rendering_json(plan.request);
    reports.push_back(std::move(r));
  }
  return reports;
}

// The --metrics lines. kExitOk, or kExitOutput when they did not arrive.
int write_metrics(const std::vector<LineReport>& reports, std::FILE* out, std::FILE* err) {
  for (const LineReport& r : reports) std::fprintf(out, "%s\n", metrics_json(r).c_str());
  // Metrics that did not arrive are a failed run, not a success.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    message(err, std::string("cannot write the metrics: ") + std::strerror(errno));
    return kExitOutput;
  }
  return kExitOk;
}

// The picture as a PNG file whose text chunks say how to make it again, or
// the same bytes on `out` for -o -. kExitOk, or kExitOutput with the reason
// told.
int write_png(const Options& o, const FontRenderer& font, const std::string& text,
              const RgbImage& picture, std::FILE* out, std::FILE* err,
              const std::vector<RecipeEntry>& more) {
  SheetRecipe recipe;
  recipe.software = std::string(kProgramName) + " " + kGlyphwickVersion;
  recipe.font_file = o.font;
  recipe.face = o.face;
  if (font.familyName()) recipe.family = font.familyName();
  if (font.styleName()) recipe.style = font.styleName();
  recipe.sizes = o.sizes;
  recipe.bold = o.bold;
  recipe.italic = o.italic;
  recipe.size_labels = labelled(o);
  recipe.shaping = o.shape;
  recipe.features = o.features;
  recipe.script = o.script;
  recipe.language = o.language;
  recipe.direction = o.direction;
  recipe.variations = o.variations;
  recipe.instance = o.instance;
  record_rendering(o, &recipe);
  recipe.text = text;
  recipe.glyph_grid = glyph_grid_words(o);
  std::vector<RecipeEntry> entries = recipe_entries(recipe);
  entries.insert(entries.end() - 1, more.begin(), more.end());  // the text stays last
  std::vector<pngout::TextChunk> chunks;
  for (const RecipeEntry& e : entries) chunks.push_back({e.keyword, e.value, e.utf8});

  // Level 1 through the fast deflater, no filter, the rows compressed in
  // bands side by side where the picture is large: the fastest of the
  // settings bench/cli_bench.cc compares, at a size that stays small for
  // these flat pictures.
  pngout::Encoding encoding;
  unsigned cores = std::thread::hardware_concurrency();
  encoding.threads = cores == 0 ? 1 : cores < 8 ? cores : 8;
  encoding.fast_deflate = true;
  // What the budget leaves once the picture and the encoder's row table are
  // counted; the fixed buffers have their reserve within it already.
  const uint64_t w = static_cast<uint64_t>(picture.w()), h = static_cast<uint64_t>(picture.h());
  const uint64_t held = render_peak_bytes(w, h, 0, 0);
  encoding.max_band_bytes =
      held < kRenderBudgetBytes ? static_cast<size_t>(kRenderBudgetBytes - held) : 0;
  std::string error;
  const unsigned char* pixels = picture.pixels();
  if (to_standard_output(o)) {
    if (!pngout::write_png(out, pixels, static_cast<unsigned>(picture.w()),
                           static_cast<unsigned>(picture.h()), chunks, encoding, &error)) {
      message(err, "cannot write the PNG to standard output: " + error);
      return kExitOutput;
    }
    return kExitOk;
  }
  if (!pngout::write_png_file_atomically(o.output, pixels, static_cast<unsigned>(picture.w()),
                                         static_cast<unsigned>(picture.h()), chunks, encoding,
                                         &error)) {
    message(err, "cannot write '" + o.output + "': " + error);
    return kExitOutput;
  }
  return kExitOk;
}

int open_run_font(const Options& o, std::FILE* err, std::unique_ptr<FontRenderer>* font) {
  return open_font(o, err, font);
}

int write_picture(const Options& o, const FontRenderer& font, const std::string& text,
                  const RgbImage& picture, std::FILE* out, std::FILE* err) {
  return write_png(o, font, text, picture, out, err);
}

void warn_absent_features(const std::vector<std::string>& tags, const std::string& who,
                          std::FILE* err) {
  // Each tag once, with how often it was given, in the order first given;
  // past the first 20 tags, only how many more there are.
  constexpr size_t kTold = 20;
  std::vector<std::pair<std::string, size_t>> counted;
  for (const std::string& tag : tags) {
    auto it = std::find_if(counted.begin(), counted.end(),
                           [&tag](const std::pair<std::string, size_t>& c) {
                             return c.first == tag;
                           });
    if (it != counted.end()) {
      ++it->second;
    } else {
      counted.emplace_back(tag, 1);
    }
  }
  for (size_t i = 0; i < counted.size() && i < kTold; ++i) {
    const size_t times = counted[i].second;
    message(err, "warning: " + who + " has no feature '" + counted[i].first +
                     "'; it changes nothing" +
                     (times > 1 ? " (given " + std::to_string(times) + " times)" : ""));
  }
  if (counted.size() > kTold) {
    message(err, "warning: " + who + " lacks " + std::to_string(counted.size() - kTold) +
                     " more of the features given");
  }
}

void message(std::FILE* err, const std::string& text) {
  std::fprintf(err, "%s: %s\n", kProgramName, text.c_str());
}

std::string quoted_font(const std::string& path) { return "'" + path + "'"; }

std::string quoted_value(const std::string& value) {
  constexpr size_t kShown = 40;
  const size_t cut = whole_character_prefix(value.data(), value.size(), kShown);
  if (cut >= value.size()) return "'" + value + "'";
  return "'" + value.substr(0, cut) + "'... (" + std::to_string(value.size()) + " bytes)";
}

// The file mapped (its pages read only where the renderer looks), handed to
// the renderer without a copy. Should the file be cut short while its
// glyphs are read, the run ends there with the font's status: the sheet is
// only ever written once every glyph has been drawn, so no output is left
// half made.
bool read_font(const std::string& path, FontFile* file, std::FILE* err) {
  const std::string cut = std::string(kProgramName) + ": font file '" + path +
                          "' was shortened while it was read; nothing written";
  *file = open_font_file(path, FontFileAccess::kMap, MapFault{kExitFont, cut});
  if (file->error == FontFileError::kNone) return true;
  message(err, font_file_problem(file->error, file->system_error, quoted_font(path)));
  return false;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A JSON text is UTF-8: a byte that is not part of a well-formed
    // sequence is written as U+FFFD, and a whole sequence is copied.
    if (c >= 0x80) {
      const size_t n = utf8_sequence_length(text, i);
      if (n == 0) {
        out += "\\ufffd";
      } else if (n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) | 1) == 0xA9) {
        // U+2028 and U+2029 are legal raw in JSON, but readers that split
        // records at line ends (JavaScript's among them) split there too.
        out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        i += n - 1;
      } else {
        out.append(text, i, n);
        i += n - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

namespace {

// 1/64 pixel as a JSON number of pixels, exactly (at most six decimals).
std::string json_px(int32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v / 64.0);
  std::string t = buf;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

std::string json_glyphs(const std::vector<ShapedGlyph>& glyphs) {
  std::string out = "[";
  for (const ShapedGlyph& g : glyphs) {
    if (out.size() > 1) out += ",";
    out += "{\"gid\":" + std::to_string(g.glyph) + ",\"cluster\":" + std::to_string(g.cluster) +
           ",\"x_offset\":" + json_px(g.xOffset) + ",\"y_offset\":" + json_px(g.yOffset) +
           ",\"x_advance\":" + json_px(g.xAdvance) + ",\"y_advance\":" + json_px(g.yAdvance) +
           "}";
  }
  return out + "]";
}

std::string json_codes(const std::vector<uint32_t>& codes) {
  std::string out = "[";
  for (uint32_t c : codes) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"U+%04X\"", c);
    out += (out.size() > 1 ? "," : "") + std::string(buf);
  }
  return out + "]";
}

std::string json_rect(const TextRect& r) {
  return "{\"x\":" + std::to_string(r.x) + ",\"y\":" + std::to_string(r.y) +
         ",\"w\":" + std::to_string(r.w) + ",\"h\":" + std::to_string(r.h) + "}";
}

}  // namespace

std::string metrics_json(const LineReport& r) {
  return "{\"size\":" + std::to_string(r.size) + ",\"line\":" + std::to_string(r.line) +
         ",\"text\":" + json_string(r.text) + ",\"measured\":" + json_rect(r.measured) +
         ",\"rendered\":" + (r.rendered_ok ? json_rect(r.rendered) : std::string("null")) +
         ",\"image\":{\"x\":" + std::to_string(r.left) + ",\"y\":" + std::to_string(r.top) +
         ",\"w\":" + std::to_string(r.width) + ",\"h\":" + std::to_string(r.height) +
         "},\"missing\":" + std::to_string(r.missing) + ",\"missing_characters\":" +
         json_codes(r.missing_characters) + ",\"glyphs\":" + json_glyphs(r.glyphs) + r.rendering +
         "}";
}

int run(const Options& o, std::FILE* in, std::FILE* out, std::FILE* err) {
  if (o.info) return run_info(o, out, err);
  if (o.coverage) return run_coverage(o, out, err);
  if (!o.compare.empty()) return run_compare(o, in, out, err);
  // Before any work: a folder is no place for a picture.
  if (!to_standard_output(o) && output_is_folder(o.output)) {
    message(err, "cannot write '" + o.output + "': it is a folder; name a file in it, such as '" +
                     o.output + (o.output.back() == '/' ? "" : "/") + "sheet.png'");
    return kExitOutput;
  }
  if (o.glyphs) return run_glyphs(o, out, err);
  std::unique_ptr<FontRenderer> font;
  int status = open_font(o, err, &font);
  if (status != kExitOk) return status;
  std::string text;
  status = read_text(o, in, err, &text);
  if (status != kExitOk) return status;
  SheetPlan plan = plan_sheet(*font, sheet_request(o, text));
  if (plan.stop == SheetStop::kBadSetting) return report_refused(o, plan, err);
  warn_absent_features(plan.absent_features, "the font", err);
  if (plan.pieces.empty()) {
    message(err, "nothing to render: the text is empty");
    return kExitNothing;
  }
  warn_malformed_utf8(plan.pieces, err);
  if (plan.stopped()) return report_stop(plan, err);
  if (plan.empty()) {
    message(err, "nothing to render: the text has no visible line (only empty lines, "
                 "spaces or invisible characters)");
    return kExitNothing;
  }
  RgbImagePtr picture = new_picture(plan, kSheetBackgroundColor);
  if (!picture) {
    message(err, "not enough memory for the picture");
    return kExitNoMemory;
  }
  if (!draw_sheet(*font, &plan, picture.get())) return report_stop(plan, err);
  if (o.metrics) {
    std::vector<LineReport> reports = line_reports(plan);
    for (LineReport& r : reports) r.missing_characters = missing_characters(*font, r.text);
    status = write_metrics(reports, out, err);
    if (status != kExitOk) return status;
  }
  return write_png(o, *font, text, *picture, out, err);
}

}  // namespace sheet_cli
