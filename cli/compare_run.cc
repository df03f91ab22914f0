/*
 * Sets one text in two fonts, A and B, writes a picture of the comparison as a PNG and reports
 * through the exit status whether they differ. Control starts in run_compare, which opens both
 * fonts, reads the text and hands a single request to compare_fonts. The Comparison that comes
 * back feeds everything after it: the stop messages, the optional JSON lines, the PNG with its
 * text entries and the closing summary. Its stop value must be checked before the picture is used.
 */
#include "cli/compare_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "cli/run.h"
#include "cli/run_steps.h"
#include "render/FontRenderer.h"
#include "sheet/compare.h"
#include "sheet/recipe.h"
#include "sheet/sheet.h"

namespace sheet_cli {
namespace {

// A path without a slash comes back whole; one that ends in a slash gives an empty string.
std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a font's lines carry: family and style, and the file, which
// tells two builds of one family apart.
std::string font_label(const FontRenderer& font, const std::string& path) {
  std::string name;
  if (font.familyName()) name = font.familyName();
  // The space goes in only when a family name came first, so a font with just a style gets no
  // leading blank. Family "Foo", style "Bold" and path "/f/x.ttf" end up as "Foo Bold (x.ttf)";
  // with neither name the label is "x.ttf" alone.
  if (font.styleName() && *font.styleName()) name += (name.empty() ? "" : " ") + std::string(font.styleName());
  return name.empty() ? base_name(path) : name + " (" + base_name(path) + ")";
}

// 1/64 pixel as a JSON number of pixels (at most six decimals).
std::string px(int32_t v) {
  char buf[32];
  // Six decimals lose nothing, because 1/64 is exactly 0.015625.
  std::snprintf(buf, sizeof buf, "%.6f", v / 64.0);
  // The zeros are stripped first, then a point left bare: 96 gives "1.500000" and then "1.5",
  // while 64 gives "1.000000", "1." and "1". The loop can't run off the string, since it stops at
  // the decimal point at the latest.
  std::string t = buf;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

std::string rect_json(const TextRect& r) {
  return "{\"x\":" + std::to_string(r.x) + ",\"y\":" + std::to_string(r.y) +
         ",\"w\":" + std::to_string(r.w) + ",\"h\":" + std::to_string(r.h) + "}";
}

std::string ids_json(const std::vector<uint32_t>& ids) {
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}

// Pads to at least four hex digits and lets longer values grow: 0x41 becomes U+0041, 0x1F600
// becomes U+1F600.
std::string code_point(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// One font's side of a line.
std::string side_json(const SheetPlan& plan, bool drawn, size_t report, int32_t advance,
                      bool glyphs) {
  // The range test must come before the indexing below; a side that doesn't draw the line has no
  // report to show and becomes a JSON null.
  if (!drawn || report >= plan.reports.size()) return "null";
  const SheetLineReport& r = plan.reports[report];
  std::string out = "{\"measured\":" + rect_json(r.measured) +
                    ",\"image\":{\"x\":" + std::to_string(r.left) + ",\"y\":" +
                    std::to_string(r.top) + ",\"w\":" + std::to_string(r.width) + ",\"h\":" +
                    std::to_string(r.height) + "},\"missing\":" + std::to_string(r.missing);
  if (glyphs) out += ",\"advance\":" + px(advance);
  return out + "}";
}

// B's setting that the font refused; the usage status.
int report_refused_b(const Options& o, const SheetPlan& plan, std::FILE* err) {
  switch (plan.refused) {
    case SheetSetting::kInstance:
      message(err, "invalid instance " + quoted_value(o.compare_instance) +
                       " for --compare-instance: " +
                       plan.refused_why);
      break;
    case SheetSetting::kVariations:
      message(err, "invalid axis settings " + quoted_value(o.compare_variations) +
                       " for --compare-variations: " + plan.refused_why);
      break;
    // Only the instance and the variations have an option of their own for B, so any other refusal
    // is reported against B's file.
    case SheetSetting::kShaping:
    case SheetSetting::kNone:
      message(err, "'" + o.compare + "': " + plan.refused_why);
      break;
  }
  std::fprintf(err, "Try '%s --help' for more information.\n", kProgramName);
  return kExitUsage;
}

// Why the comparison made no picture; the exit status for it.
int report_comparison_stop(const Options& o, const Comparison& c, std::FILE* err) {
  // A case that breaks out of this switch ends in the "nothing to render" message at the bottom;
  // the others return their own status.
  switch (c.stop) {
    case CompareStop::kFontA:
      if (c.a.stop == SheetStop::kBadSetting) return report_refused(o, c.a, err);
      // With no pieces at all the text was empty, which isn't A's fault, so the general message is
      // used instead of one that names the font.
      if (c.a.pieces.empty()) break;
      message(err, "with '" + o.font + "':");
      return report_stop(c.a, err);
    case CompareStop::kFontB:
      if (c.b.stop == SheetStop::kBadSetting) return report_refused_b(o, c.b, err);
      message(err, "with '" + o.compare + "' (--compare):");
      return report_stop(c.b, err);
    case CompareStop::kEmpty:
      break;
    case CompareStop::kTooLarge:
      // The shift by 20 turns bytes into whole MiB, rounded down: 1572864 bytes print as 1.
      message(err, "the comparison would need " + std::to_string(c.stop_bytes >> 20) +
                       " MiB, past the " + std::to_string(kRenderBudgetBytes >> 20) +
                       " MiB memory budget of a Render");
      return kExitTooLarge;
    case CompareStop::kNoMemory:
    case CompareStop::kNone:
      message(err, "not enough memory for the comparison");
      return kExitNoMemory;
  }
  message(err, c.a.pieces.empty() ? "nothing to render: the text is empty"
                                  : "nothing to render: the text has no visible line (only "
                                    "empty lines, spaces or invisible characters)");
  return kExitNothing;
}

// The entries of B's settings in the PNG's text chunks, after A's, which
// are a plain sheet's.
std::vector<RecipeEntry> compare_entries(const Options& o, const FontRenderer& b) {
  // File and face index are always recorded; the entries below are added only when they have a
  // name or a setting differs from its empty or zero default.
  std::vector<RecipeEntry> e = {{"Compare font file", o.compare},
                                {"Compare face index", std::to_string(o.compare_face)}};
  if (b.familyName() && *b.familyName()) e.push_back({"Compare family", b.familyName()});
  if (b.styleName() && *b.styleName()) e.push_back({"Compare style", b.styleName()});
  if (!o.compare_variations.empty()) e.push_back({"Compare variations", o.compare_variations});
  if (!o.compare_instance.empty()) e.push_back({"Compare instance", o.compare_instance});
  if (o.diff_only) e.push_back({"Diff only", "yes"});
  if (o.tolerance != 0) e.push_back({"Tolerance", std::to_string(o.tolerance)});
  return e;
}

}  // namespace

// Builds one JSON object without a newline, which the caller adds. The index must be below
// c.diff.lines.size(), as it isn't checked here.
std::string compare_metrics_json(const Comparison& c, size_t index) {
  const LineChange& l = c.diff.lines[index];
  const bool glyphs = c.a.request.want_glyphs;
  std::string out = "{\"size\":" + std::to_string(l.size) +
                    ",\"line\":" + std::to_string(l.piece + 1) + ",\"text\":" +
                    json_string(l.piece < c.a.pieces.size() ? c.a.pieces[l.piece] : "") +
                    ",\"changed\":" + std::to_string(l.changed()) +
                    ",\"added\":" + std::to_string(l.added) +
                    ",\"removed\":" + std::to_string(l.removed) + ",\"box\":" +
                    (l.changed() ? rect_json(l.box) : std::string("null")) +
                    ",\"marked\":{\"y\":" + std::to_string(l.band_top) + ",\"w\":" +
                    std::to_string(l.width) + ",\"h\":" + std::to_string(l.height) + "}" +
                    ",\"a\":" + side_json(c.a, l.in_a, l.report_a, l.advance_a, glyphs) +
                    ",\"b\":" + side_json(c.b, l.in_b, l.report_b, l.advance_b, glyphs);
  // B minus A, so a positive number means B advances further: 640 against 672 gives 32 units,
  // printed as 0.5. It needs both sides, hence the test for each.
  if (glyphs && l.in_a && l.in_b) out += ",\"advance_difference\":" + px(l.advance_b - l.advance_a);
  out += ",\"glyphs\":[";
  for (size_t i = 0; i < l.glyphs.size(); ++i) {
    const GlyphChange& g = l.glyphs[i];
    out += std::string(i ? "," : "") + "{\"cluster\":" + std::to_string(g.cluster) +
           ",\"code_point\":\"" + code_point(g.code_point) + "\",\"text\":" +
           json_string(g.text) + ",\"gid_a\":" + ids_json(g.glyphs_a) +
           ",\"gid_b\":" + ids_json(g.glyphs_b) + ",\"advance_a\":" + px(g.advance_a) +
           ",\"advance_b\":" + px(g.advance_b) + ",\"outline\":" +
           (g.outline ? "true" : "false") + ",\"advance\":" + (g.advance ? "true" : "false") +
           "}";
  }
  return out + "]}";
}

int run_compare(const Options& o, std::FILE* in, std::FILE* out, std::FILE* err) {
  // Checked before any font is opened, so a hopeless output path costs no work.
  if (output_is_folder(o.output)) {
    message(err, "cannot write '" + o.output + "': it is a folder; name a file in it, such as '" +
                     o.output + (o.output.back() == '/' ? "" : "/") + "diff.png'");
    return kExitOutput;
  }
  std::unique_ptr<FontRenderer> a, b;
  int status = open_font(o, err, &a);
  if (status != kExitOk) return status;
  // open_font reads the path and face from the options, so B gets a copy with those two replaced
  // and all else shared with A.
  Options ob = o;
  ob.font = o.compare;
  ob.face = o.compare_face;
  status = open_font(ob, err, &b);
  if (status != kExitOk) return status;
  std::string text;
  status = read_text(o, in, err, &text);
  if (status != kExitOk) return status;

  CompareRequest request;
  request.sheet = sheet_request(o, text);
  request.sheet.want_glyphs = false;
  request.b_variations = o.compare_variations;
  request.b_instance = o.compare_instance;
  request.a_name = font_label(*a, o.font);
  request.b_name = font_label(*b, o.compare);
  request.diff_only = o.diff_only;
  request.want_glyphs = o.metrics;
  Comparison c = compare_fonts(*a, *b, request, kSheetBackgroundColor);
  // These warnings come before the stop check, so they appear even when no picture results. The
  // plan's address tells which font to name.
  for (const SheetPlan* plan : {&c.a, &c.b}) {
    warn_absent_features(plan->absent_features,
                         "'" + (plan == &c.a ? o.font : o.compare) + "'", err);
  }
  // Both fonts set the same text, so A's pieces are enough and each warning isn't given twice.
  warn_malformed_utf8(c.a.pieces, err);
  if (c.stop != CompareStop::kNone) return report_comparison_stop(o, c, err);
  if (o.metrics) {
    for (size_t i = 0; i < c.diff.lines.size(); ++i)
      std::fprintf(out, "%s\n", compare_metrics_json(c, i).c_str());
    // Output is buffered, so a failed write may show only at the flush. On failure the function
    // returns before the PNG is written.
    if (std::fflush(out) != 0 || std::ferror(out)) {
      message(err, std::string("cannot write the metrics: ") + std::strerror(errno));
      return kExitOutput;
    }
  }
  // Written even when nothing differs; the picture is dereferenced only here, after the stop
  // check.
  status = write_png(o, *a, text, *c.picture, out, err, compare_entries(o, *b));
  if (status != kExitOk) return status;
  const uint64_t tolerance = static_cast<uint64_t>(o.tolerance);
  std::string summary = change_summary(c.diff);
  const size_t beyond = c.diff.changed_lines(tolerance);
  // The extra clause appears only when the tolerance changes the count: with 5 changed lines, 2 of
  // them past a tolerance of 10, it adds "; 2 beyond the tolerance of 10 pixels a line".
  if (tolerance != 0 && beyond != c.diff.changed_lines()) {
    summary += "; " + std::to_string(beyond) + " beyond the tolerance of " +
               std::to_string(tolerance) + " pixels a line";
  }
  message(err, summary);
  if (c.diff.missing_a() != 0 || c.diff.missing_b() != 0) {
    message(err, "characters missing: " + std::to_string(c.diff.missing_a()) + " in '" + o.font +
                     "', " + std::to_string(c.diff.missing_b()) + " in '" + o.compare + "'");
  }
  // Only lines beyond the tolerance decide the status. Smaller changes and missing characters are
  // reported above, yet still end in kExitOk.
  return beyond != 0 ? kExitDiffers : kExitOk;
}

}  // namespace sheet_cli
