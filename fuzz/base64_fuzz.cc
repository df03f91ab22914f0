// Base64 codec: the decoder never writes outside its capacity, delivers what
// the alphabet characters of its input amount to, and an encoding decodes to
// the bytes it was made from.
//
// Input: byte 0 picks the decode capacity (as a share of what the text can
// give), the rest is used twice: as bytes to encode and as text to decode.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;

int sextet_of(unsigned char c) {
  const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
  return at ? static_cast<int>(at - kAlphabet) : -1;
}

// The bytes the alphabet characters of `text` stand for, four sextets to
// three bytes, a last group of k > 1 sextets giving k - 1 bytes.
std::vector<unsigned char> expected_decode(const char* text) {
  std::vector<int> sextets;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    int s = sextet_of(*p);
    if (s >= 0) sextets.push_back(s);
  }
  std::vector<unsigned char> out;
  for (size_t i = 0; i < sextets.size(); i += 4) {
    size_t left = sextets.size() - i;
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) bits = (bits << 6) | (k < left ? sextets[i + k] : 0);
    size_t bytes = left >= 4 ? 3 : left - 1;
    for (size_t k = 0; k < bytes; ++k) out.push_back(static_cast<unsigned char>(bits >> (16 - 8 * k)));
  }
  return out;
}

// Decodes `text` into a guarded buffer of `capacity` bytes and checks the
// result against `want`; aborts on any difference.
void check_decode(const char* text, int capacity, const std::vector<unsigned char>& want) {
  std::vector<unsigned char> buffer(capacity + 2 * kGuard, kGuardByte);
  unsigned char* dest = buffer.data() + kGuard;
  int n = base64_decode(text, dest, capacity);
  int expect = static_cast<int>(want.size()) < capacity ? static_cast<int>(want.size()) : capacity;
  if (n != expect) std::abort();
  if (n > 0 && std::memcmp(dest, want.data(), n) != 0) std::abort();
  for (int i = 0; i < kGuard; ++i)
    if (buffer[i] != kGuardByte || buffer[kGuard + capacity + i] != kGuardByte) std::abort();
  // Bytes between the result and the capacity are not the decoder's to touch.
  for (int i = n; i < capacity; ++i)
    if (dest[i] != kGuardByte) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  unsigned pick = data[0];
  const unsigned char* bytes = data + 1;
  int length = static_cast<int>(size - 1);

  // Encode, then decode with the exact, a larger and a smaller capacity.
  char* text = nullptr;
  int text_size = base64_encode(bytes, length, &text);
  if (!text) std::abort();
  if (text_size != 4 * ((length + 2) / 3) + 1) std::abort();
  if (static_cast<int>(std::strlen(text)) != text_size - 1) std::abort();
  int pad = length % 3 == 0 ? 0 : 3 - length % 3;
  for (int i = 0; i < text_size - 1; ++i) {
    bool padding = i >= text_size - 1 - pad;
    if (padding ? text[i] != '=' : sextet_of(text[i]) < 0) std::abort();
  }
  std::vector<unsigned char> original(bytes, bytes + length);
  check_decode(text, length, original);
  check_decode(text, length + 3, original);
  check_decode(text, length * static_cast<int>(pick) / 255, original);
  delete[] text;

  // Decode the input itself as text, up to its first zero byte.
  std::string input(reinterpret_cast<const char*>(bytes), length);
  input.resize(std::strlen(input.c_str()));
  std::vector<unsigned char> want = expected_decode(input.c_str());
  int capacity = static_cast<int>(want.size() * pick / 128);
  check_decode(input.c_str(), capacity, want);
  return 0;
}
