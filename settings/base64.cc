#include "settings/base64.h"

#include <new>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Sextet of every byte value, -1 for each byte outside the alphabet ("="
// and line ends included), so the decoder can skip those with one test.
struct DecodeTable {
  int sextet[256];
  DecodeTable() {
    for (int& s : sextet) s = -1;
    for (int i = 0; i < 64; ++i) sextet[static_cast<unsigned char>(kAlphabet[i])] = i;
  }
};

const DecodeTable kDecode;

}  // namespace

int base64_encode(const unsigned char* source, int length, char** out) {
  if (length < 0) length = 0;
  int size = 4 * ((length + 2) / 3) + 1;
  char* text = new (std::nothrow) char[size];
  if (!text) return size;
  *out = text;
  int i = 0;
  for (; i + 2 < length; i += 3) {
    unsigned group = (source[i] << 16) | (source[i + 1] << 8) | source[i + 2];
    *text++ = kAlphabet[(group >> 18) & 63];
    *text++ = kAlphabet[(group >> 12) & 63];
    *text++ = kAlphabet[(group >> 6) & 63];
    *text++ = kAlphabet[group & 63];
  }
  if (length - i == 1) {
    unsigned group = source[i] << 16;
    *text++ = kAlphabet[(group >> 18) & 63];
    *text++ = kAlphabet[(group >> 12) & 63];
    *text++ = '=';
    *text++ = '=';
  } else if (length - i == 2) {
    unsigned group = (source[i] << 16) | (source[i + 1] << 8);
    *text++ = kAlphabet[(group >> 18) & 63];
    *text++ = kAlphabet[(group >> 12) & 63];
    *text++ = kAlphabet[(group >> 6) & 63];
    *text++ = '=';
  }
  *text = '\0';
  return size;
}

int base64_decode(const char* text, unsigned char* dest, int capacity) {
  int state = 0;
  int previous = 0;
  int written = 0;
  // Every byte up to the terminator is looked at, "=" included: padding does
  // not end the data, it is skipped like any other non-alphabet byte.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    int s = kDecode.sextet[*p];
    if (s < 0) continue;
    switch (state) {
      case 0:
        previous = s;
        state = 1;
        break;
      case 1:
        if (written < capacity)
          dest[written++] = static_cast<unsigned char>((previous << 2) | (s >> 4));
        previous = s;
        state = 2;
        break;
      case 2:
        if (written < capacity)
          dest[written++] = static_cast<unsigned char>(((previous << 4) | (s >> 2)) & 0xFF);
        previous = s;
        state = 3;
        break;
      default:
        if (written < capacity)
          dest[written++] = static_cast<unsigned char>(((previous << 6) | s) & 0xFF);
        state = 0;
        break;
    }
  }
  return written;
}
