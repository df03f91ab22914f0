#include "app/fontfile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/platform.h"
#include "textutil/text.h"

std::string drop_text_to_path(const char* text) {
  std::u16string wide = utf8_to_utf16(text, std::strlen(text));
  std::vector<std::u16string> pieces = split_utf16(wide, u'\n');
  // Other toolkits deliver dropped files as file:// URIs; a plain path
  // passes unchanged.
  return platform::drop_line_to_path(utf16_to_utf8(pieces.front()));
}

FontFileRead read_font_file(const std::string& path, FontBytes* bytes, int* error) {
  *bytes = FontBytes();
  std::unique_ptr<unsigned char[]> data;
  size_t size = 0;
  int why = 0;
  // The renderer takes a 32-bit length; a longer file is not a font it could
  // open anyway.
  FontFileRead result = FontFileRead::kOk;
  switch (platform::read_regular_file(path.c_str(), UINT32_MAX, &data, &size, &why)) {
    case platform::FileRead::kOk:
      result = size == 0 ? FontFileRead::kEmpty : FontFileRead::kOk;
      break;
    case platform::FileRead::kCannotOpen:
      result = FontFileRead::kCannotOpen;
      break;
    case platform::FileRead::kTooLarge:
      result = FontFileRead::kTooLarge;
      break;
    case platform::FileRead::kCannotRead:
      result = FontFileRead::kReadError;
      break;
  }
  if (error) *error = why;
  if (result == FontFileRead::kOk) {
    bytes->data = std::move(data);
    bytes->size = static_cast<uint32_t>(size);
  }
  return result;
}
