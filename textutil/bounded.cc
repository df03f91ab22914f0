#include "textutil/bounded.h"

#include "textutil/text.h"

namespace {

// True when the bytes from text[i] to the end start a well-formed sequence
// that the end of the text cuts short.
bool cut_at_end(const std::string& text, size_t i) {
  const size_t rest = text.size() - i;
  for (size_t n = rest + 1; n <= 4; ++n) {
    // A sequence of n bytes whose first `rest` are these: complete it with
    // the lowest continuation bytes the lead allows and ask again.
    std::string probe = text.substr(i);
    const unsigned char lead = static_cast<unsigned char>(probe[0]);
    for (size_t k = rest; k < n; ++k) {
      unsigned char fill = 0x80;
      if (k == 1 && lead == 0xE0) fill = 0xA0;
      if (k == 1 && lead == 0xF0) fill = 0x90;
      probe += static_cast<char>(fill);
    }
    if (utf8_sequence_length(probe, 0) == n) return true;
  }
  return false;
}

}  // namespace

bool is_valid_utf8(const char* text, size_t length) {
  const std::string s(text, length);
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string valid_utf8(const char* text, size_t length) {
  const std::string s(text, length);
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_sequence_length(s, i);
    if (n > 0) {
      out.append(s, i, n);
      i += n;
    } else if (s.size() - i < 4 && cut_at_end(s, i)) {
      break;  // the last character, cut short
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string bounded_text(const std::string& text, size_t max_characters) {
  const std::string valid = valid_utf8(text.data(), text.size());
  size_t end = 0, characters = 0;
  while (end < valid.size() && characters < max_characters) {
    end += utf8_sequence_length(valid, end);
    ++characters;
  }
  if (end >= valid.size()) return valid;
  return valid.substr(0, end) + "...";
}

std::string message_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return bounded_text(slash == std::string::npos ? path : path.substr(slash + 1));
}
