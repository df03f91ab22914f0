// The least work a sheet of text costs on this machine, as one process: the
// yardstick that glyphwick-sheet is measured against in cli_bench.
//
//   sheet_floor FONT TEXTFILE SIZE WIDTH HEIGHT OUT.png
//
// Reads the font in one allocation, loads and rasterises each distinct
// character of the text once at SIZE pixels, fills a WIDTH x HEIGHT RGBA
// sheet once with the sheet background, and writes it as a PNG with the
// deflate the sheet renderer uses (zlib level 1, no row filter, bands of rows
// compressed side by side). No line images, no guides, no compositing, no
// text chunks: what is left is the unavoidable part.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

void put32(std::FILE* out, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v >> 24),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  std::fwrite(b, 1, 4, out);
}

void chunk(std::FILE* out, const char* type, const unsigned char* data, uint32_t size) {
  put32(out, size);
  std::fwrite(type, 1, 4, out);
  if (size) std::fwrite(data, 1, size, out);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size) crc = crc32(crc, data, size);
  put32(out, static_cast<uint32_t>(crc));
}

// One band of rows as raw deflate data, each row led by its filter byte 0;
// a band that is not the last ends on a byte boundary with a sync flush.
struct Band {
  const unsigned char* first = nullptr;
  size_t row = 0;
  unsigned rows = 0;
  bool last = false;
  std::unique_ptr<unsigned char[]> out;
  size_t size = 0;
  uLong adler = 0;
};

void deflate_band(Band* b) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const uLong raw = static_cast<uLong>((b->row + 1) * b->rows);
  const size_t bound = deflateBound(&z, raw) + 16;
  b->out.reset(new unsigned char[bound]);
  z.next_out = b->out.get();
  z.avail_out = static_cast<uInt>(bound);
  b->adler = adler32(0L, Z_NULL, 0);
  static const unsigned char none = 0;
  for (unsigned r = 0; r < b->rows; ++r) {
    const unsigned char* row = b->first + r * b->row;
    b->adler = adler32(b->adler, &none, 1);
    b->adler = adler32(b->adler, row, static_cast<uInt>(b->row));
    z.next_in = const_cast<Bytef*>(&none);
    z.avail_in = 1;
    deflate(&z, Z_NO_FLUSH);
    z.next_in = const_cast<Bytef*>(row);
    z.avail_in = static_cast<uInt>(b->row);
    deflate(&z, Z_NO_FLUSH);
  }
  deflate(&z, b->last ? Z_FINISH : Z_SYNC_FLUSH);
  b->size = bound - z.avail_out;
  deflateEnd(&z);
}

// The same deflate as the sheet renderer: level 1, no filter, bands of at
// least 256 KiB on up to eight threads, one zlib stream.
bool write_png(const char* path, const unsigned char* rgba, uint32_t w, uint32_t h) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::fwrite(signature, 1, 8, out);
  unsigned char ihdr[13] = {0};
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<unsigned char>(w >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = 6;  // RGBA
  chunk(out, "IHDR", ihdr, 13);

  const size_t row = static_cast<size_t>(w) * 4;
  const size_t by_size = (row + 1) * h / (256 * 1024);
  const unsigned cores = std::thread::hardware_concurrency();
  unsigned bands = cores == 0 ? 1 : cores < 8 ? cores : 8;
  if (by_size < bands) bands = by_size > 1 ? static_cast<unsigned>(by_size) : 1;
  if (bands > h) bands = h;
  std::vector<Band> work(bands);
  for (unsigned i = 0; i < bands; ++i) {
    const unsigned first = static_cast<unsigned>(uint64_t{h} * i / bands);
    work[i].first = rgba + first * row;
    work[i].row = row;
    work[i].rows = static_cast<unsigned>(uint64_t{h} * (i + 1) / bands) - first;
    work[i].last = i + 1 == bands;
  }
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < bands; ++i) threads.emplace_back(deflate_band, &work[i]);
  deflate_band(&work[0]);
  for (std::thread& t : threads) t.join();

  // zlib header, the bands, the joined Adler-32; each part its own IDAT.
  const unsigned char header[2] = {0x78, 0x01};
  chunk(out, "IDAT", header, 2);
  uLong adler = adler32(0L, Z_NULL, 0);
  for (const Band& b : work) {
    for (size_t at = 0; at < b.size; at += size_t{1} << 20) {
      const size_t n = std::min(b.size - at, size_t{1} << 20);
      chunk(out, "IDAT", b.out.get() + at, static_cast<uint32_t>(n));
    }
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>((b.row + 1) * b.rows));
  }
  unsigned char tail[4];
  for (int i = 0; i < 4; ++i) tail[i] = static_cast<unsigned char>(adler >> (24 - 8 * i));
  chunk(out, "IDAT", tail, 4);
  chunk(out, "IEND", nullptr, 0);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: sheet_floor FONT TEXTFILE SIZE WIDTH HEIGHT OUT.png\n");
    return 2;
  }
  std::unique_ptr<unsigned char[]> font, text;
  size_t font_size = 0, text_size = 0;
  if (!read_whole(argv[1], &font, &font_size) || !read_whole(argv[2], &text, &text_size)) {
    return 3;
  }
  const unsigned size = static_cast<unsigned>(std::atoi(argv[3]));
  const uint32_t w = static_cast<uint32_t>(std::atol(argv[4]));
  const uint32_t h = static_cast<uint32_t>(std::atol(argv[5]));
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 ||
      FT_New_Memory_Face(library, font.get(), static_cast<FT_Long>(font_size), 0, &face) != 0) {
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
