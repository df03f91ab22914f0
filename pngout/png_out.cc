#include "pngout/png_out.h"

#include <png.h>
#include <zlib.h>
#if GLYPHWICK_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <thread>

#include "platform/file_replace.h"
#include "platform/platform.h"

namespace pngout {
namespace {

// libpng reports errors through a callback that must not return; the message
// is kept for the caller and control goes back to the setjmp in write_png.
struct ErrorSink {
  std::jmp_buf jump;
  char message[256];
};

void on_png_error(png_structp png, png_const_charp message) {
  ErrorSink* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  std::longjmp(sink->jump, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

bool is_ascii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80 || c == 0) return false;
  }
  return true;
}

// A stretch of compressed bytes that lives elsewhere.
struct Span {
  const unsigned char* data;
  size_t size;
};

// The encoder's settings, the header and the text chunks. Only plain data
// lives here, so that libpng's error jump may leave through it.
void set_up(png_structp png, png_infop info, std::FILE* out, unsigned width, unsigned height,
            png_text* texts, int text_count, const Encoding& encoding) {
  png_init_io(png, out);
  // libpng's own default refuses pictures over a million pixels wide or
  // tall; a sheet of one long line, or a long waterfall, is a valid PNG
  // beyond that, up to the format's 2^31 - 1.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_compression_level(png, encoding.zlib_level);
  png_set_compression_strategy(png, encoding.zlib_strategy);
  // Larger IDAT chunks: fewer chunk headers and CRC restarts on big sheets.
  png_set_compression_buffer_size(png, 1 << 20);
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 encoding.sub_filter ? PNG_FILTER_SUB : PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (text_count > 0) png_set_text(png, info, texts, text_count);
}

// The image data compressed already, in parts (zlib header, bands, check
// value): IDAT chunks of at most 1 MiB over the parts one after the other.
// Only plain data lives here, so that libpng's error jump may leave through
// it.
void write_idat_chunks(png_structp png, const Span* zdata, size_t zdata_parts, size_t zdata_size) {
  const size_t kChunk = size_t{1} << 20;
  size_t part = 0, offset = 0;
  for (size_t at = 0; at < zdata_size; at += kChunk) {
    const size_t n = zdata_size - at < kChunk ? zdata_size - at : kChunk;
    png_write_chunk_start(png, reinterpret_cast<png_const_bytep>("IDAT"),
                          static_cast<png_uint_32>(n));
    for (size_t left = n; left > 0 && part < zdata_parts;) {
      const size_t rest = zdata[part].size - offset;
      const size_t take = rest < left ? rest : left;
      if (take > 0) png_write_chunk_data(png, zdata[part].data + offset, take);
      offset += take;
      left -= take;
      if (offset == zdata[part].size) {
        ++part;
        offset = 0;
      }
    }
    png_write_chunk_end(png);
  }
}

// The libpng part on its own, with no object that has a destructor: a
// longjmp out of libpng must not skip one, and the compiler can then keep
// every local safe across the setjmp.
bool encode(std::FILE* out, png_bytep* rows, unsigned width, unsigned height, png_text* texts,
            int text_count, const Encoding& encoding, const Span* zdata, size_t zdata_parts,
            size_t zdata_size, char* message, size_t message_size) {
  ErrorSink sink;
  sink.message[0] = '\0';
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  if (!png) {
    std::snprintf(message, message_size, "cannot start the PNG encoder");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(message, message_size, "cannot start the PNG encoder");
    return false;
  }
  if (setjmp(sink.jump)) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(message, message_size, "PNG encoder: %s", sink.message);
    return false;
  }
  set_up(png, info, out, width, height, texts, text_count, encoding);
  png_write_info(png, info);
  if (zdata) {
    // Every text chunk went out before the image data.
    write_idat_chunks(png, zdata, zdata_parts, zdata_size);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  } else {
    png_write_image(png, rows);
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  return true;
}

// One band of rows as raw deflate data, each row led by its filter byte 0
// (NONE). A band that is not the last ends with a sync flush, so that it
// stops on a byte boundary without a final block and the next band's data
// can follow it directly.
struct Band {
  const unsigned char* rgba = nullptr;
  unsigned width = 0;
  unsigned first_row = 0;
  unsigned rows = 0;
  bool last = false;
  int level = 1;
  int strategy = 0;
  size_t max_out = SIZE_MAX;  // this band's share of the compressed bytes
  bool fast = false;          // through the fast deflater (level 1) instead of zlib
  // Allocated to deflate's bound for the band (or its share, when smaller)
  // and left uninitialised: only the pages the compressed bytes reach are
  // ever touched.
  std::unique_ptr<unsigned char[]> out;
  size_t out_size = 0;
  uLong adler = 0;
  uLong length = 0;
  bool ok = false;
};

void deflate_band_zlib(Band* b) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (deflateInit2(&z, b->level, Z_DEFLATED, -15, 8, b->strategy) != Z_OK) return;
  const size_t row_bytes = static_cast<size_t>(b->width) * 4;
  b->length = static_cast<uLong>((row_bytes + 1) * b->rows);
  // This runs on a thread of its own, where an escaping bad_alloc would end
  // the program and leave the temporary file behind: a band without memory
  // fails like a band that zlib refused.
  size_t bound = deflateBound(&z, b->length) + 16;
  if (bound > b->max_out) bound = b->max_out;
  b->out.reset(new (std::nothrow) unsigned char[bound]);
  if (!b->out) {
    deflateEnd(&z);
    return;
  }
  z.next_out = b->out.get();
  z.avail_out = static_cast<uInt>(bound);
  b->adler = adler32(0L, Z_NULL, 0);
  static const unsigned char kFilterNone = 0;
  bool ok = true;
  for (unsigned r = 0; r < b->rows && ok; ++r) {
    const unsigned char* row = b->rgba + (static_cast<size_t>(b->first_row) + r) * row_bytes;
    b->adler = adler32(b->adler, &kFilterNone, 1);
    b->adler = adler32(b->adler, row, static_cast<uInt>(row_bytes));
    z.next_in = const_cast<Bytef*>(&kFilterNone);
    z.avail_in = 1;
    ok = deflate(&z, Z_NO_FLUSH) == Z_OK;
    z.next_in = const_cast<Bytef*>(row);
    z.avail_in = static_cast<uInt>(row_bytes);
    ok = ok && deflate(&z, Z_NO_FLUSH) == Z_OK && z.avail_in == 0;
  }
  int end = b->last ? deflate(&z, Z_FINISH) : deflate(&z, Z_SYNC_FLUSH);
  ok = ok && (b->last ? end == Z_STREAM_END : end == Z_OK);
  b->out_size = bound - z.avail_out;
  deflateEnd(&z);
  b->ok = ok;
}

#if GLYPHWICK_HAVE_ISAL
// The band through the fast deflater: level 1 of it compresses these flat
// pictures an order of magnitude faster than zlib's level 1, to about the
// same size (bench/cli_bench.cc compares them). Rows go in through a staging
// buffer with their filter bytes, so that each call has a long input.
void deflate_band_fast(Band* b) {
  const size_t row_bytes = static_cast<size_t>(b->width) * 4;
  b->length = static_cast<uLong>((row_bytes + 1) * b->rows);
  // As in the zlib road: on its own thread a bad_alloc must not escape.
  std::unique_ptr<isal_zstream> z(new (std::nothrow) isal_zstream);
  std::unique_ptr<unsigned char[]> level_buf(new (std::nothrow) unsigned char[ISAL_DEF_LVL1_DEFAULT]);
  constexpr size_t kStage = size_t{256} << 10;
  std::unique_ptr<unsigned char[]> stage(new (std::nothrow) unsigned char[kStage]);
  // Stored blocks are the worst case: 5 bytes per 64 KiB, and a flush.
  size_t bound = b->length + b->length / 8192 + 64;
  if (bound > b->max_out) bound = b->max_out;
  b->out.reset(new (std::nothrow) unsigned char[bound]);
  if (!z || !level_buf || !stage || !b->out) return;
  isal_deflate_init(z.get());
  z->level = 1;
  z->level_buf = level_buf.get();
  z->level_buf_size = ISAL_DEF_LVL1_DEFAULT;
  z->gzip_flag = IGZIP_DEFLATE;
  z->next_out = b->out.get();
  z->avail_out = static_cast<uint32_t>(bound < UINT32_MAX ? bound : UINT32_MAX);
  uint32_t adler = 1;
  bool ok = true;
  // One call per input piece; `final` ends the band: the stream's end for
  // the last band, a sync flush (byte-aligned, no final block) otherwise.
  auto feed = [&](const unsigned char* in, size_t n, bool final) {
    if (n == 0 && !final) return;
    z->next_in = const_cast<uint8_t*>(in);
    z->avail_in = static_cast<uint32_t>(n);
    z->end_of_stream = final && b->last;
    z->flush = final && !b->last ? SYNC_FLUSH : NO_FLUSH;
    const int done_state = b->last ? ZSTATE_END : ZSTATE_NEW_HDR;
    do {
      const uint32_t in_before = z->avail_in, out_before = z->avail_out;
      const int state_before = z->internal_state.state;
      // An error, or a call that moved nothing (no room left in the band's
      // share): the band fails, and the picture takes libpng's road.
      if (isal_deflate(z.get()) != COMP_OK ||
          (z->avail_in == in_before && z->avail_out == out_before &&
           z->internal_state.state == state_before)) {
        ok = false;
        return;
      }
    } while (z->avail_in > 0 || (final && z->internal_state.state != done_state));
  };
  size_t staged = 0;
  static const unsigned char kFilterNone = 0;
  for (unsigned r = 0; r < b->rows && ok; ++r) {
    const unsigned char* row = b->rgba + (static_cast<size_t>(b->first_row) + r) * row_bytes;
    adler = isal_adler32(adler, &kFilterNone, 1);
    adler = isal_adler32(adler, row, row_bytes);
    if (staged + 1 + row_bytes > kStage) {
      feed(stage.get(), staged, false);
      staged = 0;
    }
    if (1 + row_bytes > kStage) {  // a row wider than the stage goes in as it is
      feed(&kFilterNone, 1, false);
      feed(row, row_bytes, false);
      continue;
    }
    stage[staged++] = kFilterNone;
    std::memcpy(stage.get() + staged, row, row_bytes);
    staged += row_bytes;
  }
  if (ok) feed(stage.get(), staged, true);
  b->adler = adler;
  b->out_size = bound - z->avail_out;
  b->ok = ok;
}
#endif

void deflate_band(Band* b) {
#if GLYPHWICK_HAVE_ISAL
  if (b->fast) {
    deflate_band_fast(b);
    return;
  }
#endif
  deflate_band_zlib(b);
}

// The zlib stream of the whole image, made by bands on several threads and
// left in place: the header, the bands' deflate data one after the other,
// and the Adler-32 of all rows joined from the bands' own sums.
struct BandedStream {
  unsigned char header[2] = {0, 0};
  std::vector<Band> bands;
  unsigned char check[4] = {0, 0, 0, 0};

  /// The stream's parts in order, and their total size.
  std::vector<Span> parts(size_t* total) const {
    std::vector<Span> out;
    out.push_back({header, sizeof header});
    for (const Band& b : bands) out.push_back({b.out.get(), b.out_size});
    out.push_back({check, sizeof check});
    *total = 0;
    for (const Span& p : out) *total += p.size;
    return out;
  }
};

bool use_fast_deflate(const Encoding& encoding) {
#if GLYPHWICK_HAVE_ISAL
  return encoding.fast_deflate && encoding.zlib_level == 1 && encoding.zlib_strategy == 0;
#else
  (void)encoding;
  return false;
#endif
}

// False when the deflater fails.
bool deflate_in_bands(const unsigned char* rgba, unsigned width, unsigned height,
                      const Encoding& encoding, BandedStream* stream) {
  // Bands of at least 256 KiB of pixels for zlib, 16 MiB for the fast
  // deflater (which does that in a few milliseconds): smaller ones cost more
  // in thread start-up and lost dictionary than they gain.
  const size_t row_bytes = static_cast<size_t>(width) * 4 + 1;
  const bool fast = use_fast_deflate(encoding);
  size_t by_size = (row_bytes * height) / (fast ? size_t{16} << 20 : size_t{256} << 10);
  unsigned bands = encoding.threads;
  if (by_size < bands) bands = by_size > 1 ? static_cast<unsigned>(by_size) : 1;
  if (bands > height) bands = height;
  std::vector<Band>& work = stream->bands;
  work.resize(bands);
  for (unsigned i = 0; i < bands; ++i) {
    Band& b = work[i];
    b.rgba = rgba;
    b.width = width;
    b.first_row = static_cast<unsigned>(static_cast<unsigned long long>(height) * i / bands);
    b.rows = static_cast<unsigned>(static_cast<unsigned long long>(height) * (i + 1) / bands) -
             b.first_row;
    b.last = i + 1 == bands;
    b.level = encoding.zlib_level;
    b.strategy = encoding.zlib_strategy;
    b.max_out = encoding.max_band_bytes / bands;
    b.fast = fast;
  }
  std::vector<std::thread> threads;
  threads.reserve(bands);
  for (unsigned i = 1; i < bands; ++i) {
    // A thread that cannot be started leaves its band to this one; letting
    // the exception out would destroy the running threads unjoined.
    try {
      threads.emplace_back(deflate_band, &work[i]);
    } catch (const std::exception&) {
      deflate_band(&work[i]);
    }
  }
  deflate_band(&work[0]);
  for (std::thread& t : threads) t.join();

  // CMF: deflate with a 32 KiB window; FLG: the level class, and a check
  // value that makes the pair a multiple of 31.
  const unsigned char cmf = 0x78;
  const int level = encoding.zlib_level;
  const unsigned flevel = level < 0 ? 2 : level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  unsigned flg = flevel << 6;
  flg += (31 - (cmf * 256u + flg) % 31) % 31;
  for (const Band& b : work) {
    if (!b.ok) return false;
  }
  stream->header[0] = cmf;
  stream->header[1] = static_cast<unsigned char>(flg);
  uLong adler = adler32(0L, Z_NULL, 0);
  for (const Band& b : work) {
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
  }
  for (int i = 0; i < 4; ++i) {
    stream->check[i] = static_cast<unsigned char>((adler >> (24 - 8 * i)) & 0xFF);
  }
  return true;
}

}  // namespace

bool fast_deflate_available() {
#if GLYPHWICK_HAVE_ISAL
  return true;
#else
  return false;
#endif
}

bool write_png(std::FILE* out, const unsigned char* rgba, unsigned width, unsigned height,
               const std::vector<TextChunk>& texts, const Encoding& encoding,
               std::string* error) {
  std::vector<png_text> chunks(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    png_text& t = chunks[i];
    std::memset(&t, 0, sizeof t);
    t.key = const_cast<char*>(texts[i].keyword.c_str());
    t.text = const_cast<char*>(texts[i].value.c_str());
    if (!texts[i].utf8 && is_ascii(texts[i].value)) {
      t.compression = PNG_TEXT_COMPRESSION_NONE;
      t.text_length = texts[i].value.size();
    } else {
      t.compression = PNG_ITXT_COMPRESSION_NONE;
      t.itxt_length = texts[i].value.size();
      t.lang = const_cast<char*>("");
      t.lang_key = const_cast<char*>("");
    }
  }
  std::vector<png_bytep> rows(height);
  for (unsigned y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);
  }
  BandedStream stream;
  std::vector<Span> parts;
  size_t stream_size = 0;
  // Bands that did not fit their share (or that zlib refused) leave the
  // picture to libpng's own compression, which reports its own failures.
  bool banded = (encoding.threads > 1 || use_fast_deflate(encoding)) && !encoding.sub_filter &&
                width > 0 && height > 0;
  if (banded) {
    banded = deflate_in_bands(rgba, width, height, encoding, &stream);
    if (banded) {
      parts = stream.parts(&stream_size);
    } else {
      stream.bands.clear();
    }
  }
  char message[300];
  if (!encode(out, rows.data(), width, height, chunks.data(), static_cast<int>(chunks.size()),
              encoding, banded ? parts.data() : nullptr, parts.size(), stream_size, message,
              sizeof message)) {
    *error = message;
    return false;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    *error = std::string("write failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool write_png_file_atomically(const std::string& path, const unsigned char* rgba,
                               unsigned width, unsigned height,
                               const std::vector<TextChunk>& texts, const Encoding& encoding,
                               std::string* error) {
  int sys_error = 0;
  platform::FileReplacement replacement;
  if (!replacement.begin(path, &sys_error)) {
    if (sys_error == ENXIO) {
      *error = "cannot write to " + path + ": no process reads the pipe";
    } else if (sys_error == EPERM || sys_error == EISDIR) {
      *error = "cannot write to " + path + ": not a file, a pipe or a character device";
    } else {
      std::string folder = platform::folder_of(path);
      *error = "cannot create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
               std::strerror(sys_error);
    }
    return false;
  }
  // Allocations in the encoder (row pointers, compressed bands) may fail for
  // a large sheet; that must still remove the temporary file.
  bool ok = false;
  try {
    ok = write_png(replacement.stream(), rgba, width, height, texts, encoding, error);
  } catch (const std::bad_alloc&) {
    *error = "not enough memory to encode the picture";
  }
  if (!ok) return false;  // the replacement abandons its file
  // No flush to the disk before the rename: a killed run still leaves the
  // old file or the whole new one, and only a power cut can lose the
  // newest picture, which the run that made it can make again.
  if (!replacement.commit(false, &sys_error)) {
    *error = "cannot write " + path + ": " + std::strerror(sys_error);
    return false;
  }
  return true;
}

}  // namespace pngout
