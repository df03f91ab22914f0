// A tiny JSON reader for the tests of glyphwick-sheet's --metrics and
// --info lines: objects, arrays, strings, numbers, booleans and null, and of
// the escapes only those the program writes (control bytes and U+FFFD), so
// that any other output is a failure to read.
#pragma once

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace test_json {

// One struct serves for a value of each kind: kind tells which field holds the data, and in a
// fresh Json the others keep their defaults.
struct Json {
  enum Kind { kNull, kNumber, kString, kObject, kArray, kBool } kind = kNull;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::map<std::string, Json> members;
  std::vector<Json> items;
  const Json& operator[](const std::string& key) const {
    // One shared null stands for an absent key, so lookups can be chained without a test at each
    // level. The caller cannot tell it from a member written as null.
    static const Json missing;
    auto it = members.find(key);
    return it == members.end() ? missing : it->second;
  }
  // Drops the fraction, so 2.9 gives 2; a fresh value of another kind gives 0.
  int i() const { return static_cast<int>(number); }
};

// Recursive descent: value() calls itself for nested values, and pos_ moves past what was
// accepted. It is not set back, so one reader serves one read().
class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  bool read(Json* out) {
    bool ok = value(out);
    space();
    // Text left over fails the read: "1 2" stops at position 2 of 3. So does a final newline,
    // since space() skips only blanks and tabs.
    return ok && pos_ == s_.size();
  }

 private:
  void space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool literal(const char* word) {
    size_t n = std::strlen(word);
    // A remainder shorter than the word compares unequal. On a mismatch pos_ stays, so value() can
    // try the next form.
    if (s_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }
  bool string(std::string* out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
      // refused as control bytes.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'u': {
          if (pos_ + 4 > s_.size()) return false;
          unsigned code = std::stoul(s_.substr(pos_, 4), nullptr, 16);
          pos_ += 4;
          // The program escapes control bytes, and writes U+FFFD for a byte
          // that is not UTF-8; nothing else.
          if (code == 0xFFFD) {
            *out += "\xEF\xBF\xBD";
          } else if (code < 0x20) {
            *out += static_cast<char>(code);
          } else {
            return false;
          }
          break;
        }
        default: return false;
      }
    }
    if (pos_ >= s_.size()) return false;
    ++pos_;
    return true;
  }
  bool value(Json* out) {
    space();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '{') {
      ++pos_;
      out->kind = Json::kObject;
      space();
      if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
      for (;;) {
        space();
        std::string key;
        if (!string(&key)) return false;
        space();
        if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
        // Parses straight into the map entry. After a comma the loop demands another key, so
        // {"a":1,} fails.
        if (!value(&out->members[key])) return false;
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        return pos_ < s_.size() && s_[pos_++] == '}';
      }
    }
    if (c == '[') {
      ++pos_;
      out->kind = Json::kArray;
      space();
      if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
      for (;;) {
        // The element is added first and filled in place; nested calls grow only their own items,
        // so the reference stays valid.
        out->items.emplace_back();
        if (!value(&out->items.back())) return false;
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        return pos_ < s_.size() && s_[pos_++] == ']';
      }
    }
    if (c == '"') {
      out->kind = Json::kString;
      return string(&out->text);
    }
    if (literal("null")) {
      out->kind = Json::kNull;
      return true;
    }
    if (literal("true") || literal("false")) {
      out->kind = Json::kBool;
      // Looks back at the two letters just consumed: "true" ends in "ue", "false" in "se".
      out->boolean = s_[pos_ - 1] == 'e' && s_[pos_ - 2] == 'u';
      return true;
    }
    size_t used = 0;
    try {
      // stod stops at the first character it cannot use and reports the length: "12.5," gives used
      // = 4, leaving the comma for the caller. It throws when no number starts here.
      out->number = std::stod(s_.substr(pos_), &used);
    } catch (...) {
      return false;
    }
    out->kind = Json::kNumber;
    pos_ += used;
    return used > 0;
  }
  // Held by reference: the string must outlive the reader.
  const std::string& s_;
  size_t pos_ = 0;
};

}  // namespace test_json
