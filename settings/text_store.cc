#include "settings/text_store.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textutil/text.h"

namespace text_store {

namespace {

// The INI writer keeps a line within 511 bytes, which leaves room for 499
// characters of encoding after "usertexts="; they decode to 374 bytes.
constexpr size_t kCutBytes = 374;

uint32_t cut_checksum(const std::string& cut) {
  return static_cast<uint32_t>(checksum(cut.data(), cut.size()));
}

}  // namespace

uint64_t checksum(const char* bytes, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string cut_of(const std::string& text) {
  return text.substr(0, whole_character_prefix(text.data(), text.size(), kCutBytes));
}

std::string record_of(const std::string& whole, const std::string& cut) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%zu-%016" PRIx64 "-%08" PRIx32, whole.size(),
                checksum(whole.data(), whole.size()), cut_checksum(cut));
  return buffer;
}

Record parse_record(const char* text) {
  Record r;
  if (!text) return r;
  // Digits, '-', 16 hex digits, '-', 8 hex digits, and nothing else.
  const char* p = text;
  if (*p < '0' || *p > '9') return r;
  uint64_t length = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (length > (UINT64_MAX - 9) / 10) return r;
    length = length * 10 + static_cast<uint64_t>(*p - '0');
  }
  auto hex = [&p](int digits, uint64_t* out) {
    if (*p++ != '-') return false;
    uint64_t value = 0;
    for (int i = 0; i < digits; ++i, ++p) {
      const char c = *p;
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else return false;
      value = value << 4 | static_cast<uint64_t>(d);
    }
    *out = value;
    return true;
  };
  uint64_t sum = 0, cut_sum = 0;
  if (!hex(16, &sum) || !hex(8, &cut_sum) || *p != '\0') return r;
  r.valid = true;
  r.length = length;
  r.sum = sum;
  r.cut_sum = static_cast<uint32_t>(cut_sum);
  return r;
}

Choice choose(const Stored& s) {
  Choice c;
  const bool whole_ok = s.whole_read == WholeRead::kRead && !s.whole.empty() &&
                        s.whole.find('\0') == std::string::npos;
  // The text file is the text whose cut the settings file holds.
  const bool cut_is_its = whole_ok && cut_of(s.whole) == s.cut;
  // The settings file's cut is the one a save that also wrote the record
  // left; and the text file is the text that save recorded.
  const bool cut_is_recorded = s.record.valid && s.record.cut_sum == cut_checksum(s.cut);
  const bool whole_is_recorded = whole_ok && s.record.valid &&
                                 s.record.length == s.whole.size() &&
                                 s.record.sum == checksum(s.whole.data(), s.whole.size());
  if (cut_is_its || (whole_ok && cut_is_recorded) ||
      (whole_ok && !s.record.valid && (s.cut.empty() || s.whole_newer))) {
    // The last case: a save that stopped between the two files when the
    // settings file had no record yet.
    c.has_text = true;
    c.text = s.whole;
    return c;
  }
  if (!s.cut.empty()) {
    c.has_text = true;
    c.text = s.cut;
  }
  if (s.whole_read == WholeRead::kUnusable) {
    c.keep_whole_aside = true;
    c.why = s.unusable;
  } else if (whole_ok && s.record.valid && !whole_is_recorded) {
    // A newer text than the one recorded, and a cut that another build wrote
    // since: which came last is not known, so neither is dropped.
    c.keep_whole_aside = true;
    c.why = "holds a text that was saved by another build";
  } else if (s.whole_read == WholeRead::kRead && !s.whole.empty() && !whole_ok) {
    c.keep_whole_aside = true;
    c.why = "holds a NUL byte";
  }
  return c;
}

}  // namespace text_store
