// The model of INI files that the inifile harness checks the module
// against (ini_model.h). Its own branches are not counted for the fuzzer:
// they mirror the module's, which are, and libFuzzer's bookkeeping of every
// branch an input reaches was a third of the harness's time.
#include "ini_model.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#define MODEL_CODE __attribute__((no_sanitize("coverage")))

namespace ini_model {

// ---------------------------------------------------------------------------
// The line syntax

namespace {

constexpr size_t kPiece = INI_BUFFERSIZE - 1;  // bytes of one line read

MODEL_CODE bool blank(unsigned char c) { return c >= 1 && c <= 32; }

MODEL_CODE int lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

MODEL_CODE bool same_name(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

MODEL_CODE std::vector<Piece> pieces_of(const std::string& file) {
  std::vector<Piece> out;
  size_t pos = 0;
  while (pos < file.size()) {
    size_t end = pos;
    while (end < file.size() && end - pos < kPiece) {
      if (file[end++] == '\n') break;
    }
    std::string raw = file.substr(pos, end - pos);
    out.push_back({pos, end, std::string(raw.c_str())});
    pos = end;
  }
  return out;
}

namespace {

MODEL_CODE size_t first_non_blank(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return i;
}

MODEL_CODE bool starts_section(const std::string& s) {
  size_t i = first_non_blank(s);
  return i < s.size() && s[i] == '[';
}

// A section header naming `name`.
MODEL_CODE bool is_header_of(const std::string& s, const char* name) {
  size_t open = first_non_blank(s);
  if (open >= s.size() || s[open] != '[') return false;
  size_t close = s.rfind(']');
  if (close == std::string::npos || close < open) return false;
  return same_name(s.substr(open + 1, close - open - 1), name);
}

// The separator of a key line, npos for a line without one.
MODEL_CODE size_t separator(const std::string& s) {
  size_t at = s.find('=');
  return at != std::string::npos ? at : s.find(':');
}

MODEL_CODE bool key_matches(const std::string& s, size_t sep, const char* key) {
  size_t from = first_non_blank(s);
  if (from >= sep) return false;  // empty key part
  size_t to = sep;
  while (to > from && blank(s[to - 1])) --to;
  return same_name(s.substr(from, to - from), key);
}

// clean_value: the value part without comment, trailing blanks and
// enclosing quotes; *unescape tells how it is to be copied.
MODEL_CODE std::string clean_value(const std::string& s, bool* unescape) {
  size_t end = s.size();
  if (!s.empty() && (s[0] == ';' || s[0] == '#')) {
    end = 0;
  } else {
    bool quoted = false;
    size_t i = 0;
    while (i < s.size()) {
      const bool next_quote = i + 1 < s.size() && s[i + 1] == '"';
      if ((s[i] == '"' || s[i] == '\\') && next_quote) {
        i += 2;
      } else {
        if (s[i] == '"') quoted = !quoted;
        ++i;
      }
      if (i < s.size() && !quoted && (s[i] == ';' || s[i] == '#')) {
        end = i;
        break;
      }
    }
  }
  std::string v = s.substr(0, end);
  while (!v.empty() && blank(v.back())) v.pop_back();
  *unescape = false;
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    *unescape = true;
    return v.substr(1, v.size() - 2);
  }
  if (v == "\"") return "";
  return v;
}

}  // namespace

// copy_text into a buffer of `maxlen` bytes, terminator included.
MODEL_CODE std::string copy_text(const std::string& src, int maxlen, IniQuote option) {
  std::string out;
  const size_t limit = static_cast<size_t>(maxlen - 1);
  if (option == QUOTE_UNESCAPE) {
    for (size_t i = 0; i < src.size() && out.size() < limit;) {
      const bool pair = i + 1 < src.size() && src[i + 1] == '"' && (src[i] == '"' || src[i] == '\\');
      out += pair ? '"' : src[i];
      i += pair ? 2 : 1;
    }
    return out;
  }
  if (option == QUOTE_ENQUOTE && maxlen > 2) {
    out = "\"";
    for (size_t i = 0; out.size() < static_cast<size_t>(maxlen - 2) && i < src.size(); ++i) {
      if (src[i] == '"') {
        if (out.size() >= static_cast<size_t>(maxlen - 3)) break;  // never half a pair
        out += "\\\"";
      } else {
        out += src[i];
      }
    }
    return out + "\"";
  }
  return src.substr(0, limit);
}

namespace {

MODEL_CODE std::string key_line(const char* key, const char* value) {
  const std::string v = value;
  const bool quote = (!v.empty() && (v[0] == '"' || v.back() == ' ')) ||
                     v.find_first_of(";#\"") != std::string::npos;
  std::string k = std::string(key).substr(0, 508);
  return k + "=" + copy_text(v, 509 - static_cast<int>(k.size()), quote ? QUOTE_ENQUOTE : QUOTE_PLAIN) +
         "\r\n";
}

MODEL_CODE std::string section_line(const char* section) {
  return "[" + std::string(section).substr(0, 507) + "]\r\n";
}

}  // namespace

// find_entry from the start of the file: the found piece's index, or -1.
MODEL_CODE long find_entry(const std::vector<Piece>& pieces, const char* section, const char* key,
                std::string* value, int out_size) {
  size_t i = 0;
  if (section && *section) {
    while (i < pieces.size() && !is_header_of(pieces[i].text, section)) ++i;
    if (i == pieces.size()) return -1;
    ++i;
  }
  for (; i < pieces.size(); ++i) {
    const std::string& s = pieces[i].text;
    if (starts_section(s)) return -1;
    size_t sep = separator(s);
    if (sep == std::string::npos) continue;
    size_t first = first_non_blank(s);
    if (first < s.size() && (s[first] == ';' || s[first] == '#')) continue;
    if (!key_matches(s, sep, key)) continue;
    size_t v = sep + 1;
    while (v < s.size() && blank(s[v])) ++v;
    bool unescape = false;
    std::string cleaned = clean_value(s.substr(v), &unescape);
    *value = copy_text(cleaned, out_size, unescape ? QUOTE_UNESCAPE : QUOTE_PLAIN);
    return static_cast<long>(i);
  }
  return -1;
}

namespace {

// The end of the line whose first piece is pieces[i]: a piece of 511 bytes
// that does not end in LF goes on in the next one.
MODEL_CODE size_t line_end(const std::string& file, const std::vector<Piece>& pieces, size_t i) {
  while (i + 1 < pieces.size() && pieces[i].end - pieces[i].start == kPiece &&
         file[pieces[i].end - 1] != '\n')
    ++i;
  return pieces[i].end;
}

// The run of unchanged pieces that the writer holds back, flushed in blocks
// of at most 511 bytes; `crlf` is what the last flush reported.
struct Run {
  const std::string& file;
  size_t start = 0, length = 0;
  explicit Run(const std::string& f) : file(f) {}
  void add(const Piece& p) {
    if (length + (p.end - p.start) > kPiece) start = p.start, length = 0;
    if (length == 0) start = p.start;
    length += p.end - p.start;
  }
  bool flush_reports_crlf() {
    bool crlf = length > 2 && file.compare(start + length - 2, 2, "\r\n") == 0;
    length = 0;
    return crlf;
  }
};

}  // namespace

// The file after ini_write_text(section, key, value) on `old`. A piece that
// starts with "[" and also has the key's key part (only a key that begins
// with "[" can) is the key's line when `key_first`, the end of the section
// otherwise; the reader takes it for the end, so either is accepted.
MODEL_CODE std::string model_write(bool exists, const std::string& old, const char* section,
                                   const char* key, const char* value, bool key_first) {
  const bool named = section && *section;
  if (!exists) return (named ? section_line(section) : "") + key_line(key, value);
  const std::vector<Piece> pieces = pieces_of(old);
  std::string stored;
  if (find_entry(pieces, section, key, &stored, INI_BUFFERSIZE) >= 0 && stored == value) return old;

  Run run(old);
  size_t i = 0;
  if (named) {
    for (; i < pieces.size(); ++i) {
      run.add(pieces[i]);
      if (is_header_of(pieces[i].text, section)) break;
    }
    if (i == pieces.size()) {
      const bool crlf = run.flush_reports_crlf();
      return old + (crlf ? "" : "\r\n") + section_line(section) + key_line(key, value);
    }
    ++i;
  }
  run.flush_reports_crlf();
  for (; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    size_t sep = separator(p.text);
    if ((key_first || !starts_section(p.text)) && sep != std::string::npos &&
        key_matches(p.text, sep, key))
      return old.substr(0, p.start) + key_line(key, value) + old.substr(line_end(old, pieces, i));
    if (starts_section(p.text))
      return old.substr(0, p.start) + key_line(key, value) + old.substr(p.start);
    run.add(p);
  }
  const bool crlf = run.flush_reports_crlf();
  return old + (crlf ? "" : "\r\n") + key_line(key, value);
}

namespace {

// ---------------------------------------------------------------------------
// The model of a batch: its writes one at a time, in the order of where they
// land in the file as it was.

// Where a write lands: rank 0 for a line replaced (from `pos` to `end`), or
// inserted before the header that ends its section (`end` 0), at byte
// `pos`; rank 1 for a key appended to the section that ends the file; rank 2
// for a new section.
struct Landing {
  int rank;
  size_t pos;
  size_t end = 0;
};

// Lines that other writes of the batch replace, from start to end.
using Spans = std::vector<std::pair<size_t, size_t>>;

// A piece that goes on a longer line which another write of the batch
// replaces is gone with that line: a key or header seen only there is not
// where the write lands.
MODEL_CODE bool swallowed(const Piece& p, const Spans& spans) {
  for (const auto& span : spans)
    if (p.start > span.first && p.start < span.second) return true;
  return false;
}

MODEL_CODE Landing landing(const std::string& old, const char* section, const char* key,
                           const Spans& spans = {}) {
  const std::vector<Piece> pieces = pieces_of(old);
  size_t i = 0;
  if (section && *section) {
    while (i < pieces.size() && !is_header_of(pieces[i].text, section)) ++i;
    if (i == pieces.size()) return {2, 0};
    ++i;
  }
  for (; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (swallowed(p, spans)) continue;
    const size_t sep = separator(p.text);
    if (starts_section(p.text)) return {0, p.start};
    if (sep != std::string::npos && key_matches(p.text, sep, key))
      return {0, p.start, line_end(old, pieces, i)};
  }
  return {1, old.size()};
}

}  // namespace

MODEL_CODE std::string model_batch(bool exists, const std::string& old,
                                   const std::vector<Change>& changes) {
  // A key named twice: the last value and spelling at the first mention.
  std::vector<Change> distinct;
  for (const Change& c : changes) {
    size_t d = 0;
    while (d < distinct.size() && !(same_name(distinct[d].section, c.section.c_str()) &&
                                    same_name(distinct[d].key, c.key.c_str())))
      ++d;
    if (d == distinct.size()) {
      distinct.push_back(c);
    } else {
      distinct[d].key = c.key;
      distinct[d].value = c.value;
    }
  }
  struct Order {
    Landing at;
    size_t section_first, mention;
  };
  const std::string& before = exists ? old : std::string();
  Spans replaced;
  for (const Change& c : distinct) {
    const Landing at = landing(before, c.section.c_str(), c.key.c_str());
    if (at.end != 0) replaced.emplace_back(at.pos, at.end);
  }
  std::vector<Order> order;
  for (size_t d = 0; d < distinct.size(); ++d) {
    size_t first = 0;
    while (!same_name(distinct[first].section, distinct[d].section.c_str())) ++first;
    order.push_back(
        {landing(before, distinct[d].section.c_str(), distinct[d].key.c_str(), replaced), first,
         d});
  }
  std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
    if (a.at.rank != b.at.rank) return a.at.rank < b.at.rank;
    if (a.at.rank == 0 && a.at.pos != b.at.pos) return a.at.pos < b.at.pos;
    if (a.at.rank == 2 && a.section_first != b.section_first) return a.section_first < b.section_first;
    return a.mention < b.mention;
  });
  std::string file = exists ? old : "";
  bool there = exists;
  for (const Order& o : order) {
    const Change& c = distinct[o.mention];
    file = model_write(there, file, c.section.c_str(), c.key.c_str(), c.value.c_str());
    there = true;
  }
  return file;
}

// Key, section and value survive the line syntax unchanged: then the value
// must read back, cut only as documented.
MODEL_CODE bool plain_name(const std::string& key) {
  return !key.empty() && key.size() <= 500 && key.find_first_of("=:\n") == std::string::npos &&
         !blank(key.front()) && !blank(key.back()) && key[0] != '[' && key[0] != ';' &&
         key[0] != '#';
}

MODEL_CODE bool plain_section(const char* section) {
  return !section || (std::strlen(section) <= 507 && !std::strchr(section, '\n'));
}

// What a written value reads back as: the whole of it when it fits its line
// and is quoted or has no blanks at its ends.
MODEL_CODE bool reads_back_whole(const std::string& key, const std::string& v) {
  if (v.find('\n') != std::string::npos) return false;
  const bool quote = (!v.empty() && (v[0] == '"' || v.back() == ' ')) ||
                     v.find_first_of(";#\"") != std::string::npos;
  const size_t room = 508 - key.size();  // value bytes the line can hold
  if (quote) {
    size_t quotes = 0;
    for (char c : v) quotes += c == '"';
    return v.size() + quotes + 2 <= room;
  }
  return v.size() <= room && (v.empty() || (!blank(v.front()) && !blank(v.back())));
}

// Section names and key parts that the file holds, so that calls hit them.
MODEL_CODE Names names_of(const std::string& file) {
  Names n;
  for (const Piece& p : pieces_of(file)) {
    const std::string& s = p.text;
    size_t open = first_non_blank(s);
    size_t close = s.rfind(']');
    if (open < s.size() && s[open] == '[' && close != std::string::npos && close > open) {
      n.sections.push_back(s.substr(open + 1, close - open - 1));
      continue;
    }
    size_t sep = separator(s);
    if (sep != std::string::npos && open < sep) {
      size_t to = sep;
      while (to > open && blank(s[to - 1])) --to;
      n.keys.push_back(s.substr(open, to - open));
    }
  }
  return n;
}

}  // namespace ini_model
