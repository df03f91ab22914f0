// The least work a sheet of text costs on this machine, as one process: the
// yardstick that glyphwick-sheet is measured against in cli_bench.
//
//   sheet_floor FONT TEXTFILE SIZE WIDTH HEIGHT OUT.png
//
// Maps the font, loads and rasterises each distinct character of the text
// once at SIZE pixels, fills a WIDTH x HEIGHT RGBA sheet once with the sheet
// background, and writes it as a PNG through the sheet renderer's own PNG
// writer with its settings (level 1 through the fast deflater, no row
// filter, bands side by side on large sheets). No line images, no guides,
// no compositing, no text chunks: what is left is the unavoidable part.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pngout/png_out.h"

namespace {

bool read_whole(const char* path, std::unique_ptr<unsigned char[]>* bytes, size_t* size) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && st.st_size > 0;
  if (ok) {
    *size = static_cast<size_t>(st.st_size);
    bytes->reset(new unsigned char[*size]);
    size_t done = 0;
    while (ok && done < *size) {
      const ssize_t n = read(fd, bytes->get() + done, *size - done);
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  close(fd);
  return ok;
}

// The whole file mapped read-only, as the sheet renderer maps its font.
const unsigned char* map_whole(const char* path, size_t* size) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return nullptr;
  struct stat st;
  void* view = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    *size = static_cast<size_t>(st.st_size);
    view = mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  return view == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(view);
}

// The code points of UTF-8 text; a byte that starts no sequence counts as
// itself, which is enough for a yardstick.
std::set<unsigned long> distinct_characters(const unsigned char* s, size_t n) {
  std::set<unsigned long> out;
  for (size_t i = 0; i < n;) {
    unsigned long c = s[i];
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > n) len = 1;
    if (len > 1) {
      c &= 0x3Fu >> (len - 1);
      for (size_t k = 1; k < len; ++k) c = (c << 6) | (s[i + k] & 0x3Fu);
    }
    if (c != '\n') out.insert(c);
    i += len;
  }
  return out;
}

// The sheet renderer's encoder settings.
bool write_png(const char* path, const unsigned char* rgba, uint32_t w, uint32_t h) {
  pngout::Encoding encoding;
  const unsigned cores = std::thread::hardware_concurrency();
  encoding.threads = cores == 0 ? 1 : cores < 8 ? cores : 8;
  encoding.fast_deflate = true;
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  std::string error;
  const bool ok = pngout::write_png(out, rgba, w, h, {}, encoding, &error);
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: sheet_floor FONT TEXTFILE SIZE WIDTH HEIGHT OUT.png\n");
    return 2;
  }
  std::unique_ptr<unsigned char[]> text;
  size_t font_size = 0, text_size = 0;
  const unsigned char* font = map_whole(argv[1], &font_size);
  if (!font || !read_whole(argv[2], &text, &text_size)) return 3;
  const unsigned size = static_cast<unsigned>(std::atoi(argv[3]));
  const uint32_t w = static_cast<uint32_t>(std::atol(argv[4]));
  const uint32_t h = static_cast<uint32_t>(std::atol(argv[5]));
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 ||
      FT_New_Memory_Face(library, font, static_cast<FT_Long>(font_size), 0, &face) != 0) {
    return 3;
  }
  FT_Set_Pixel_Sizes(face, 0, size);
  unsigned long ink = 0;
  for (unsigned long c : distinct_characters(text.get(), text_size)) {
    if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      ink += face->glyph->bitmap.rows;
    }
  }
  const size_t pixels = static_cast<size_t>(w) * h;
  std::unique_ptr<uint32_t[]> sheet(new uint32_t[pixels]);
  const uint32_t background = 0xFF333333u;  // R, G, B = 0x33, A = 0xFF in memory order
  for (size_t i = 0; i < pixels; ++i) sheet[i] = background;
  const bool ok = write_png(argv[6], reinterpret_cast<const unsigned char*>(sheet.get()), w, h);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok && ink > 0 ? 0 : 5;
}
