// Shared by the test files: where the fonts and fixtures are, and reading a
// whole file into memory.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_helpers {

inline const char* ttf_font() { return GLYPHWICK_FONT_TTF; }  // DejaVu Sans, TrueType
inline const char* otf_font() { return GLYPHWICK_FONT_OTF; }  // FreeSerif, OpenType/CFF
inline const char* ttc_font() { return GLYPHWICK_FONT_TTC; }  // WenQuanYi Micro Hei, collection
inline const char* serif_font() { return GLYPHWICK_FONT_SERIF; }  // Liberation Serif, TrueType
inline const char* math_font() { return GLYPHWICK_FONT_MATH; }    // DejaVu Math TeX Gyre
inline const char* variable_font() { return GLYPHWICK_FONT_VARIABLE; }  // Inter, axis wght

inline std::string fixture(const std::string& name) {
  return std::string(GLYPHWICK_FIXTURE_DIR) + "/" + name;
}

inline std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// Short, printable case names for test listings: control and non-ASCII
// bytes and the backslash become \xNN; a null text reads "(unset)".
inline std::string printable(const char* text) {
  std::string out;
  char b[8];
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "(unset)"); *p;
       ++p) {
    if (*p >= 0x20 && *p < 0x7F && *p != '\\') {
      out += static_cast<char>(*p);
    } else {
      std::snprintf(b, sizeof b, "\\x%02X", *p);
      out += b;
    }
  }
  return out;
}

}  // namespace testing_helpers
