#include "textutil/text.h"

#include <climits>
#include <cstdint>

#include <FL/fl_utf8.h>

std::vector<std::string> split_text(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t found; (found = text.find(delimiter, start)) != std::string::npos; start = found + 1)
    pieces.push_back(text.substr(start, found - start));
  // A text ending in the delimiter has no last line: "a\n" is one line.
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::u16string> split_utf16(const std::u16string& text, char16_t delimiter) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (size_t found; (found = text.find(delimiter, start)) != std::u16string::npos;
       start = found + 1)
    pieces.push_back(text.substr(start, found - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

std::u16string utf8_to_utf16(const char* text, size_t length) {
  if (!text || length == 0) return std::u16string();
  // No UTF-8 sequence yields more code units than it has bytes, so length + 1
  // units always hold the whole text and its terminating zero. The toolkit's
  // converter counts in unsigned; longer texts are converted in their first
  // UINT_MAX - 1 bytes.
  unsigned n = length < UINT_MAX ? static_cast<unsigned>(length) : UINT_MAX - 1;
  std::vector<unsigned short> units(static_cast<size_t>(n) + 1, 0);
  fl_utf8toUtf16(text, n, units.data(), n + 1);
  std::u16string wide;
  wide.reserve(n);
  for (unsigned short unit : units) {
    if (unit == 0) break;
    wide.push_back(static_cast<char16_t>(unit));
  }
  return wide;
}

std::string utf16_to_utf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c == 0) break;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a half pair names no character
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

size_t utf8_sequence_length(const std::string& text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[i + k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
  }
  return n;
}

size_t whole_character_prefix(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t cut = limit;
  // text[cut] is the first byte left out; while it continues a sequence, the
  // sequence's start must be left out too. Continuation bytes are 10xxxxxx,
  // at most three of them follow a lead byte.
  size_t steps = 0;
  while (cut > 0 && steps < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
    ++steps;
  }
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) return limit;  // not UTF-8
  return cut;
}
