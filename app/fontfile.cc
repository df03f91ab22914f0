#include "app/fontfile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "textutil/text.h"

std::string drop_text_to_path(const char* text) {
  std::u16string wide = utf8_to_utf16(text, std::strlen(text));
  std::vector<std::u16string> pieces = split_utf16(wide, u'\n');
  // Other toolkits deliver dropped files as file:// URIs; a plain path
  // passes unchanged.
  return platform::drop_line_to_path(utf16_to_utf8(pieces.front()));
}

bool read_font_file(const std::string& path, std::vector<unsigned char>* bytes) {
  std::FILE* file = platform::open_file_for_reading(path.c_str());
  if (!file) return false;
  bool ok = false;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long end = std::ftell(file);
    // The renderer takes a 32-bit length; a longer file is not a font it
    // could open anyway.
    if (end > 0 && static_cast<unsigned long>(end) <= UINT32_MAX) {
      std::rewind(file);
      size_t length = static_cast<size_t>(end);
      bytes->resize(length);
      ok = std::fread(bytes->data(), 1, length, file) == length;
    }
  }
  std::fclose(file);
  return ok;
}
