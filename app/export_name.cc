/*
 * Builds an export's file name from the recipe by appending its distinguishing parts in a fixed
 * order, then replacing unsuitable characters.
 */
#include "app/export_name.h"

#include "platform/platform.h"
#include "sheet/recipe.h"

namespace {

// A part of the name as a file name can hold it.
std::string file_word(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, UTF-8 bytes above 0x7F are negative; the c >= 0 test keeps them from
    // being taken for control characters.
    const bool bad = c == '/' || c == '\\' || c == ' ' || c == ':' || c == '*' || c == '?' ||
                     c == '"' || c == '<' || c == '>' || c == '|' || (c >= 0 && c < 0x20);
    out += bad ? '_' : c;
  }
  return out;
}

}  // namespace

std::string export_file_name(const SheetRecipe& recipe, long face_count) {
  std::string name = platform::base_name(recipe.font_file);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes, so "Inter.var.ttf" gives "Inter.var"; a leading dot is kept.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  if (name.empty()) name = "sheet";
  // Faces count from 0, so face 1 becomes "-face2".
  if (face_count > 1) name += "-face" + std::to_string(recipe.face + 1);
  if (!recipe.instance.empty()) name += "-" + file_word(recipe.instance);
  if (recipe.bold) name += "-Bold";
  if (recipe.italic) name += "-Italic";
  if (recipe.sizes.size() > 1) {
    name += "-" + std::to_string(recipe.sizes.front()) + "-" + std::to_string(recipe.sizes.back());
  } else {
    name += "-" + std::to_string(recipe.sizes.empty() ? 0 : recipe.sizes.front());
  }
  return file_word(name) + ".png";
}
