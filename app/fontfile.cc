#include "app/fontfile.h"

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "textutil/text.h"

std::string drop_text_to_path(const char* text) {
  std::u16string wide = utf8_to_utf16(text, std::strlen(text));
  std::vector<std::u16string> pieces = split_utf16(wide, u'\n');
  // Other toolkits deliver dropped files as file:// URIs; a plain path
  // passes unchanged.
  return platform::drop_line_to_path(utf16_to_utf8(pieces.front()));
}
