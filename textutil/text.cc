#include "textutil/text.h"

#include <cstdint>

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

namespace {

// What a byte that starts no sequence stands for when it lies in
// 0x80..0x9F: its Windows-1252 character, so that text pasted from a
// single-byte source keeps its quotes, dashes and euro signs. The five codes
// that Windows-1252 leaves out stand for themselves, as every byte from 0xA0
// up does (Latin-1).
// clang-format off
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};
// clang-format on

inline bool continues(const unsigned char* p, const unsigned char* end) {
  return p < end && (*p & 0xC0) == 0x80;
}

// The character of the sequence at p (p < end, *p >= 0x80) and its length
// in *len. Overlong forms and values past U+10FFFF start no sequence; a
// surrogate's three-byte form is taken as that code, which the window has
// always shown as typed. A byte that starts no sequence is a character of
// its own.
uint32_t decode_sequence(const unsigned char* p, const unsigned char* end, size_t* len) {
  const unsigned c = p[0];
  if (c >= 0xC2 && c <= 0xDF && continues(p + 1, end)) {
    *len = 2;
    return (c & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  }
  const bool three = c >= 0xE0 && c <= 0xEF && (c != 0xE0 || (p + 1 < end && p[1] >= 0xA0));
  if (three && continues(p + 1, end) && continues(p + 2, end)) {
    *len = 3;
    return (c & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  }
  const bool four = c >= 0xF0 && c <= 0xF4 && p + 1 < end && (c != 0xF0 || p[1] >= 0x90) &&
                    (c != 0xF4 || p[1] <= 0x8F);
  if (four && continues(p + 1, end) && continues(p + 2, end) && continues(p + 3, end)) {
    *len = 4;
    return (c & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
  }
  *len = 1;
  return c < 0xA0 ? kWindows1252[c - 0x80] : c;
}

}  // namespace

std::u16string utf8_to_utf16(const char* text, size_t length) {
  std::u16string wide;
  if (!text || length == 0) return wide;
  // No sequence yields more code units than it has bytes.
  wide.reserve(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = p + length;
  while (p < end) {
    uint32_t c = *p;
    size_t len = 1;
    if (c >= 0x80) c = decode_sequence(p, end, &len);
    if (c == 0) break;
    p += len;
    if (c < 0x10000) {
      wide.push_back(static_cast<char16_t>(c));
    } else {
      wide.push_back(static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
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
