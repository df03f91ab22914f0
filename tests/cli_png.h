// Reading a PNG back for the glyphwick-sheet tests: its pixels as 8-bit RGBA
// and its text chunks, exactly as the file holds them (no conversions).
#pragma once

#include <png.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace cli_png {

// Decodes a PNG in one pass, header, then rows, then trailing chunks, and returns everything by
// value; ok turns true only at the very end, so check it before using the other fields, which a
// failed read may leave partly filled.
struct Decoded {
  bool ok = false;
  unsigned width = 0;
  unsigned height = 0;
  int bit_depth = 0;
  int color_type = -1;
  std::vector<unsigned char> pixels;          // rows without gaps
  std::map<std::string, std::string> texts;   // keyword -> value
  std::map<std::string, bool> is_itxt;        // keyword -> chunk was iTXt
};

inline Decoded decode(const std::string& path) {
  Decoded d;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error in any later call jumps back here, so this one branch releases the reader and
  // the file for every failure after opening.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    d.ok = false;
    return d;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.bit_depth = png_get_bit_depth(png, info);
  d.color_type = png_get_color_type(png, info);
  // No transforms are set, so the row size follows the file's own format: 10 pixels of 8-bit RGBA
  // give 40 bytes.
  size_t row_bytes = png_get_rowbytes(png, info);
  d.pixels.resize(row_bytes * d.height);
  for (unsigned y = 0; y < d.height; ++y) png_read_row(png, &d.pixels[y * row_bytes], nullptr);
  // Picks up text chunks stored after the pixels, so it must precede png_get_text.
  png_read_end(png, info);
  png_textp texts = nullptr;
  int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    size_t length = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length
                                                                      : texts[i].text_length;
    // Copied because libpng frees the text with info; a repeated keyword keeps its last value.
    d.texts[texts[i].key] = std::string(texts[i].text, length);
    d.is_itxt[texts[i].key] = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  d.ok = true;
  return d;
}

}  // namespace cli_png
