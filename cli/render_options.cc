/*
 * Checks the four rendering options and carries their values into the request, the recipe and the
 * metrics text. rendering_error has to accept the options first, because the later steps parse the
 * same texts again without reporting a failure.
 */
#include "cli/render_options.h"

#include "render/render_mode.h"
#include "sheet/recipe.h"
#include "sheet/request.h"

namespace sheet_cli {

namespace {

using cmdline::Opt;

std::optional<uint32_t> colour(const std::string& text) {
  uint32_t c = 0;
  // An empty text means that no colour was given and, like one that does not parse, yields no
  // value.
  if (!text.empty() && parse_color(text, &c)) return c;
  return std::nullopt;
}

std::string json_colour(const std::optional<uint32_t>& c) {
  return c ? "\"" + color_text(*c) + "\"" : "null";
}

}  // namespace

std::string rendering_error(const cmdline::Parsed& parsed) {
  const cmdline::Options& o = parsed.options;
  for (const auto& g : parsed.given) {
    // These three only receive the parsed values, which are thrown away; the check needs just the
    // success or failure.
    Hinting h;
    Antialias a;
    uint32_t c;
    switch (g.first) {
      case Opt::kHinting:
        if (!parse_hinting(o.hinting, &h)) {
          return "invalid hinting '" + o.hinting + "' for " + g.second + " (" +
                 hinting_choices(", ") + ")";
        }
        break;
      case Opt::kAntialias:
        if (!parse_antialias(o.antialias, &a)) {
          return "invalid anti-aliasing '" + o.antialias + "' for " + g.second + " (" +
                 antialias_choices(", ") + ")";
        }
        break;
      case Opt::kForeground:
      case Opt::kBackground: {
        const std::string& v = g.first == Opt::kForeground ? o.foreground : o.background;
        if (!parse_color(v, &c)) {
          return "invalid colour '" + v + "' for " + g.second +
                 " (RRGGBB or RRGGBBAA, hexadecimal digits)";
        }
        break;
      }
      default:
        break;
    }
  }
  return "";
}

void apply_rendering(const cmdline::Options& o, SheetRequest* request) {
  // The return values are ignored, which relies on the check made beforehand.
  parse_hinting(o.hinting, &request->mode.hinting);
  parse_antialias(o.antialias, &request->mode.antialias);
  request->foreground = colour(o.foreground);
  request->background = colour(o.background);
}

void record_rendering(const cmdline::Options& o, SheetRecipe* recipe) {
  // The texts go through a scratch request, so the recipe gets the standard names and not the
  // user's spelling.
  SheetRequest r;
  apply_rendering(o, &r);
  // A mode always holds some value, so only the option's text shows whether it was given; the
  // colours are optional and show it themselves.
  if (!o.hinting.empty()) recipe->hinting = hinting_name(r.mode.hinting);
  if (!o.antialias.empty()) recipe->antialias = antialias_name(r.mode.antialias);
  if (r.foreground) recipe->foreground = color_text(*r.foreground);
  if (r.background) recipe->background = color_text(*r.background);
}

// The result starts with a comma, so it has to follow at least one field of an open object. Unlike
// the recipe, it names the hinting and anti-aliasing even when neither was given.
std::string rendering_json(const SheetRequest& request) {
  return std::string(",\"hinting\":\"") + hinting_name(request.mode.hinting) +
         "\",\"antialias\":\"" + antialias_name(request.mode.antialias) +
         "\",\"foreground\":" + json_colour(request.foreground) +
         ",\"background\":" + json_colour(request.background);
}

}  // namespace sheet_cli
