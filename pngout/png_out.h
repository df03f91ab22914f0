// Writing an RGBA picture as an 8-bit RGBA PNG file that carries, in text
// chunks, the settings that made it, without ever leaving a half-written file
// under the caller's name.
//
// Pixels are R, G, B, A bytes, rows without gaps, straight alpha: the layout
// of the sheets that the composition makes. The caller keeps the pixels; the
// writer only reads them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pngout {

/// One keyword/value pair. ASCII values go into tEXt chunks unless `utf8` is
/// set; any other value (a non-ASCII font name, say) and every `utf8` value
/// into an uncompressed iTXt chunk, whose value is UTF-8 by definition.
struct TextChunk {
  std::string keyword;
  std::string value;
  bool utf8 = false;
};

/// zlib level and row filter: the pixels are flat areas and thin guides, so
/// the cheapest level with no filter costs little size and saves most of the
/// encoding time (bench/cli_bench.cc measures the choices).
struct Encoding {
  int zlib_level = 1;
  bool sub_filter = false;  ///< false: filter NONE on every row.
  int zlib_strategy = 0;    ///< Z_DEFAULT_STRATEGY (0), Z_HUFFMAN_ONLY (2) or Z_RLE (3)
  /// Threads that compress bands of rows side by side into one zlib stream
  /// (each band starts a fresh dictionary, which costs a little size). With
  /// 1, or with the SUB filter, libpng compresses the rows itself.
  unsigned threads = 1;
  /// The most bytes the compressed bands may take together (each band gets
  /// its share). A picture whose bands would need more, which the flat
  /// pictures of sheets never do, is compressed by libpng row by row
  /// instead: the same pixels in a file of another size, a little slower,
  /// in buffers of a fixed size.
  size_t max_band_bytes = SIZE_MAX;
  /// Level 1 with the default strategy through the fast deflater, where the
  /// build has one (fast_deflate_available()), in bands of its own size; an
  /// order of magnitude faster than zlib on sheets, to about the same file
  /// size. Other settings, and builds without it, use zlib.
  bool fast_deflate = false;
};

/// True when this build has the fast deflater behind Encoding::fast_deflate.
bool fast_deflate_available();

/// Encodes the picture into an open stream. False, with `error` set, when
/// libpng reports a failure or the stream fails.
bool write_png(std::FILE* out, const unsigned char* rgba, unsigned width, unsigned height,
               const std::vector<TextChunk>& texts, const Encoding& encoding,
               std::string* error);

/// Writes the PNG to a temporary file in the folder of `path`, flushes it to
/// the disk and renames it over `path`. On any failure the temporary file is
/// removed, a file that was at `path` before stays as it was, and `error`
/// says what failed (with the system's reason).
bool write_png_file_atomically(const std::string& path, const unsigned char* rgba,
                               unsigned width, unsigned height,
                               const std::vector<TextChunk>& texts, const Encoding& encoding,
                               std::string* error);

}  // namespace pngout
