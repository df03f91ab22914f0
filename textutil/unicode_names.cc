/*
 * Answers name lookups by code point from one process-wide table, parsed out of a
 * semicolon-separated text file. The first unicode_name call fills it from the installed path
 * unless load_unicode_names has filled it before; both hold the same mutex throughout. A lookup
 * tries the exact names first, then the ranges, where the name is computed from the code itself. A
 * failed read also counts as loaded and leaves an empty table.
 */
#include "textutil/unicode_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kInstalled[] = "/usr/share/unicode/UnicodeData.txt";

// A range the file gives as "<CJK Ideograph, First>" ... "<..., Last>".
struct NamedRange {
  uint32_t first, last;
  std::string stem;  // "CJK UNIFIED IDEOGRAPH-" (the code follows), or "" for Hangul
  bool hangul;
};

struct Names {
  bool loaded = false;
  std::unordered_map<uint32_t, std::string> names;
  std::vector<NamedRange> ranges;
};

Names& table() {
  static Names names;
  return names;
}

std::mutex& table_lock() {
  static std::mutex lock;
  return lock;
}

// "<CJK Ideograph Extension A, First>" gives its stem by rule.
std::string range_stem(const std::string& label) {
  if (label.rfind("<CJK Ideograph", 0) == 0) return "CJK UNIFIED IDEOGRAPH-";
  if (label.rfind("<Tangut Ideograph", 0) == 0) return "TANGUT IDEOGRAPH-";
  // Ranges of other kinds get no stem; unicode_name picks out Hangul by its flag and gives the
  // rest no name.
  return "";
}

// Fills *out only on success; a file that cannot be opened leaves it untouched.
bool read_names(const char* path, Names* out) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  Names n;
  char line[1024];
  uint32_t range_first = 0;
  while (std::fgets(line, sizeof line, f)) {
    char* semi = std::strchr(line, ';');
    if (!semi) continue;
    *semi = '\0';
    const uint32_t code = static_cast<uint32_t>(std::strtoul(line, nullptr, 16));
    char* name = semi + 1;
    char* end = std::strchr(name, ';');
    if (!end) continue;
    *end = '\0';
    const std::string label = name;
    auto ends_with = [&label](const char* tail) {
      const size_t n = std::strlen(tail);
      return label.size() > n && label.compare(label.size() - n, n, tail) == 0;
    };
    if (label[0] == '<' && ends_with(", First>")) {
      // The first line of a pair only leaves its code here; the entry is added at the Last line,
      // so the two must come in that order.
      range_first = code;
    } else if (label[0] == '<' && ends_with(", Last>")) {
      const bool hangul = label.rfind("<Hangul Syllable", 0) == 0;
      n.ranges.push_back(NamedRange{range_first, code, range_stem(label), hangul});
    } else if (label[0] != '<') {
      // Bracketed labels such as "<control>" reach none of the branches and so stay nameless.
      n.names.emplace(code, label);
    }
  }
  std::fclose(f);
  n.loaded = true;
  *out = std::move(n);
  return true;
}

// Hangul syllable names by the rule of the Unicode Standard (3.12).
std::string hangul_name(uint32_t code) {
  static const char* const kLead[] = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                                      "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
  static const char* const kVowel[] = {"A", "AE", "YA", "YAE", "EO", "E", "YEO", "YE", "O",
                                       "WA", "WAE", "OE", "YO", "U", "WEO", "WE", "WI", "YU",
                                       "EU", "YI", "I"};
  static const char* const kTail[] = {"", "G", "GG", "GS", "N", "NJ", "NH", "D", "L", "LG",
                                      "LM", "LB", "LS", "LT", "LP", "LH", "M", "B", "BS", "S",
                                      "SS", "NG", "J", "C", "K", "T", "P", "H"};
  // The code must lie in U+AC00 to U+D7A3, or the indexes leave the tables. For U+D55C, s is
  // 10588: 10588 / 588 = 18 gives H, the remainder 4 / 28 = 0 gives A, and 10588 % 28 = 4 gives N,
  // hence HAN.
  const uint32_t s = code - 0xAC00;
  return std::string("HANGUL SYLLABLE ") + kLead[s / (21 * 28)] + kVowel[(s % (21 * 28)) / 28] +
         kTail[s % 28];
}

}  // namespace

bool load_unicode_names(const char* path) {
  std::lock_guard<std::mutex> hold(table_lock());
  Names fresh;
  const bool ok = read_names(path, &fresh);
  fresh.loaded = true;  // a file that cannot be read names nothing, and is not tried again
  table() = std::move(fresh);
  return ok;
}

std::string unicode_name(uint32_t code) {
  std::lock_guard<std::mutex> hold(table_lock());
  Names& n = table();
  if (!n.loaded) {
    Names fresh;
    read_names(kInstalled, &fresh);
    fresh.loaded = true;
    n = std::move(fresh);
  }
  const auto it = n.names.find(code);
  if (it != n.names.end()) return it->second;
  for (const NamedRange& r : n.ranges) {
    if (code < r.first || code > r.last) continue;
    if (r.hangul) return hangul_name(code);
    if (r.stem.empty()) return "";
    char hex[16];
    // Four digits are the minimum, not a limit: 0x20000 gives "20000".
    std::snprintf(hex, sizeof hex, "%04X", code);
    return r.stem + hex;
  }
  return "";
}

// Must not hold table_lock() itself: unicode_name takes that mutex, which is not recursive.
std::string unicode_label(uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", code);
  const std::string name = unicode_name(code);
  return name.empty() ? std::string(buf) : std::string(buf) + " " + name;
}
