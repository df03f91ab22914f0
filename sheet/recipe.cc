/*
 * Turns a SheetRecipe into an ordered list of keyword and value pairs, with every number and flag
 * written out as text.
 */
#include "sheet/recipe.h"

#include <utility>

std::vector<RecipeEntry> recipe_entries(const SheetRecipe& r) {
  std::string sizes;
  // The comma goes in only once something has been written, so {12, 24} gives "12,24" and an empty
  // list gives "".
  for (int size : r.sizes) sizes += (sizes.empty() ? "" : ",") + std::to_string(size);
  std::vector<RecipeEntry> entries;
  entries.push_back({"Software", r.software});
  entries.push_back({"Font file", r.font_file});
  entries.push_back({"Face index", std::to_string(r.face)});
  if (!r.family.empty()) entries.push_back({"Family", r.family});
  if (!r.style.empty()) entries.push_back({"Style", r.style});
  entries.push_back({"Size", sizes});
  entries.push_back({"Bold", r.bold ? "yes" : "no"});
  entries.push_back({"Italic", r.italic ? "yes" : "no"});
  if (r.size_labels) entries.push_back({"Size labels", "yes"});
  if (r.shaping) entries.push_back({"Shaping", "yes"});
  // The table points at the recipe's own strings, and a value is copied only when its entry is
  // made; row order is entry order.
  const std::pair<const char*, const std::string*> settings[] = {
      {"Features", &r.features},     {"Script", &r.script},         {"Language", &r.language},
      {"Direction", &r.direction},   {"Variations", &r.variations}, {"Instance", &r.instance},
      {"Hinting", &r.hinting},       {"Anti-aliasing", &r.antialias},
      {"Foreground", &r.foreground}, {"Background", &r.background}};
  for (const auto& setting : settings) {
    if (!setting.second->empty()) entries.push_back({setting.first, *setting.second});
  }
  if (!r.glyph_grid.empty()) entries.push_back({"Glyph grid", r.glyph_grid});
  // Added even when the text is empty, and the only entry marked utf8.
  entries.push_back({"Text", r.text, true});
  return entries;
}
