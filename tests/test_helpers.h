// Shared by the test files: where the fonts and fixtures are, and reading a
// whole file into memory.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_helpers {

inline const char* ttf_font() { return GLYPHWICK_FONT_TTF; }  // DejaVu Sans, TrueType
inline const char* otf_font() { return GLYPHWICK_FONT_OTF; }  // FreeSerif, OpenType/CFF
inline const char* ttc_font() { return GLYPHWICK_FONT_TTC; }  // WenQuanYi Micro Hei, collection

inline std::string fixture(const std::string& name) {
  return std::string(GLYPHWICK_FIXTURE_DIR) + "/" + name;
}

inline std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

}  // namespace testing_helpers
