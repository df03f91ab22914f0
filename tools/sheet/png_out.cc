#include "tools/sheet/png_out.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace sheet_png {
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

std::string folder_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

// The libpng part on its own, with no object that has a destructor: a
// longjmp out of libpng must not skip one, and the compiler can then keep
// every local safe across the setjmp.
bool encode(std::FILE* out, png_bytep* rows, unsigned width, unsigned height, png_text* texts,
            int text_count, const Encoding& encoding, char* message, size_t message_size) {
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
  png_init_io(png, out);
  png_set_compression_level(png, encoding.zlib_level);
  png_set_compression_strategy(png, encoding.zlib_strategy);
  // Larger IDAT chunks: fewer chunk headers and CRC restarts on big sheets.
  png_set_compression_buffer_size(png, 1 << 20);
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 encoding.sub_filter ? PNG_FILTER_SUB : PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (text_count > 0) png_set_text(png, info, texts, text_count);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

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
  char message[300];
  if (!encode(out, rows.data(), width, height, chunks.data(), static_cast<int>(chunks.size()),
              encoding, message, sizeof message)) {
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
  // The temporary file lives beside the target so that the final rename
  // stays within one file system and replaces the target in one step.
  std::string temp = folder_of(path) + "/." + base_of(path) + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = std::string("cannot create a file in ") + folder_of(path) + ": " +
             std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; an output file gets the usual
  // permissions of a new file.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  std::FILE* out = fdopen(fd, "wb");
  if (!out) {
    *error = std::string("cannot write ") + name.data() + ": " + std::strerror(errno);
    close(fd);
    unlink(name.data());
    return false;
  }
  bool ok = write_png(out, rgba, width, height, texts, encoding, error);
  if (ok && fsync(fileno(out)) != 0) {
    *error = std::string("cannot flush ") + name.data() + ": " + std::strerror(errno);
    ok = false;
  }
  if (std::fclose(out) != 0 && ok) {
    *error = std::string("cannot close ") + name.data() + ": " + std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(name.data(), path.c_str()) != 0) {
    *error = std::string("cannot replace ") + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(name.data());
  return ok;
}

}  // namespace sheet_png
