// INI file access: the bytes of a settings file, then a short run of reads
// and writes of sections, keys and values taken from the input, in a private
// temporary folder.
//
// Each call is compared with a model of the file format that works on the
// file's pieces as the module reads them (a line, or 511 bytes of a longer
// one):
//  - a read delivers what the model finds, within the caller's buffer;
//  - a write returns 1, leaves no temporary file behind, and changes the file
//    only where it promises: the key's whole line (all its pieces) replaced
//    by the new key line, or the key line (after a CR LF and a section header
//    where those are due) inserted before the next section header or at the
//    end; every other byte stays where it was, and a value equal to the
//    stored one changes nothing;
//  - a batch of writes leaves what its writes one at a time leave, in the
//    order of where they land, for names and values without line ends;
//  - a written value reads back as written, apart from the documented cuts
//    (line length, blanks at the ends of an unquoted value), and exactly when
//    key, section and value are plain enough to survive the line syntax.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "inifile/inifile.h"

// The model's own branches are not counted for the fuzzer: they mirror the
// module's, which are, and libFuzzer's bookkeeping of every branch an input
// reaches was a third of this harness's time.
#define MODEL_CODE __attribute__((no_sanitize("coverage")))

namespace {

constexpr size_t kPiece = INI_BUFFERSIZE - 1;  // bytes of one line read

// GLYPHWICK_FUZZ_TRACE=1 prints every call, to turn a finding into a
// description.
bool tracing() {
  static const bool on = std::getenv("GLYPHWICK_FUZZ_TRACE") != nullptr;
  return on;
}

std::string shown(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data()); p < reinterpret_cast<const unsigned char*>(s.data() + s.size()); ++p) {
    if (*p >= 32 && *p < 127 && *p != '\\' && *p != '"') {
      out += static_cast<char>(*p);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", *p);
      out += hex;
    }
  }
  return out + "\"";
}

void trace(const char* call, const char* section, const std::string& key, const char* value) {
  if (tracing())
    std::fprintf(stderr, "%s(%s, %s, %s)\n", call, section ? shown(section).c_str() : "(null)",
                 shown(key).c_str(), shown(value).c_str());
}

// The file as it is and as the model has it, shown when a write differs.
void trace_files(const std::string& old, const std::string& now, const std::string& want) {
  if (!tracing()) return;
  std::fprintf(stderr, "  before %s\n  after  %s\n  model  %s\n", shown(old).c_str(),
               shown(now).c_str(), shown(want).c_str());
}

// The private folder once made. A failing run ends without destructors
// (libFuzzer leaves by _Exit after writing the input out), so a failure
// removes the folder itself, and nothing is left in /dev/shm either way.
std::string& made_folder() {
  static std::string dir;
  return dir;
}

// The folder and whatever a write left in it.
void remove_folder(const std::string& dir) {
  if (dir.empty()) return;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "inifile fuzz: %s\n", what);
  remove_folder(made_folder());
  std::abort();
}

// ---------------------------------------------------------------------------
// Files in a private folder

constexpr char kFolderPrefix[] = "glyphwick-inifuzz-";

// Folders of runs that ended by a signal (libFuzzer leaves by _Exit on an
// interrupt or a time-out, past every destructor) are found by the process
// number in their name and removed by the next run: a number no process has
// any more is a run that is over.
void remove_abandoned_folders(const char* parent) {
  DIR* d = opendir(parent);
  if (!d) return;
  std::vector<std::string> abandoned;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kFolderPrefix, sizeof kFolderPrefix - 1) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name + sizeof kFolderPrefix - 1, &end, 10);
    if (pid <= 0 || pid > INT_MAX || *end != '-') continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      abandoned.push_back(std::string(parent) + "/" + e->d_name);
  }
  closedir(d);
  for (const std::string& dir : abandoned) remove_folder(dir);
}

struct Folder {
  std::string dir;
  std::string file;
  Folder() {
    // In memory where the system has such a folder: every rewrite syncs its
    // copy to the disk, which a disk-backed folder pays for in milliseconds.
    remove_abandoned_folders("/dev/shm");
    remove_abandoned_folders("/tmp");
    const std::string name = kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    std::string shm_pattern = "/dev/shm/" + name;
    std::string tmp_pattern = "/tmp/" + name;
    const char* made = mkdtemp(&shm_pattern[0]);
    if (!made) made = mkdtemp(&tmp_pattern[0]);
    if (!made) fail("no temporary folder");
    dir = made;
    file = dir + "/glyphwick.cfg";
    made_folder() = dir;
  }
  ~Folder() { remove_folder(dir); }
  // Whether anything but the settings file is in the folder.
  bool has_others() const {
    bool others = false;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..") &&
            std::strcmp(e->d_name, "glyphwick.cfg"))
          others = true;
      closedir(d);
    }
    return others;
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

// Plain system calls rather than stdio, whose buffer set-up adds a status
// call and a seek to every read: the harness reads the file after every
// write, and system calls are most of what an input costs.
bool read_file(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes->clear();
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes->append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

void write_file(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    fail("cannot write");
  close(fd);
}

// ---------------------------------------------------------------------------
// The model of the line syntax

MODEL_CODE bool blank(unsigned char c) { return c >= 1 && c <= 32; }

MODEL_CODE int lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

MODEL_CODE bool same_name(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// One line read: its place in the file and its text as a C string sees it
// (up to a zero byte).
struct Piece {
  size_t start, end;
  std::string text;
};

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

// The file after ini_write_text(section, key, value) on `old`. A piece that
// starts with "[" and also has the key's key part (only a key that begins
// with "[" can) is the key's line when `key_first`, the end of the section
// otherwise; the reader takes it for the end, so either is accepted.
MODEL_CODE std::string model_write(bool exists, const std::string& old, const char* section,
                                   const char* key, const char* value, bool key_first = true) {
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

struct Change {
  std::string section;  // "" also for a null section
  std::string key, value;
};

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

// ---------------------------------------------------------------------------
// The run of calls

struct Names {
  std::vector<std::string> sections, keys;
};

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

const char* const kWords[] = {"USER", "WINDOW", "user", "fontsize", "usertexts", "X", "W", "",
                              "workingpath"};

// A text of the input as the module's C strings see it.
std::string c_text(FuzzedDataProvider& in, size_t max) {
  std::string s = in.ConsumeRandomLengthString(max);
  return s.c_str();
}

// A text near the line limits: a short head, then one byte repeated up to a
// length around the 507, 508 and 511 byte cuts.
std::string long_text(FuzzedDataProvider& in) {
  std::string s = c_text(in, 8);
  const char fill = static_cast<char>(in.ConsumeIntegralInRange<int>(1, 255));
  s.resize(in.ConsumeIntegralInRange<size_t>(495, 515), fill);
  return s;
}

std::string pick(FuzzedDataProvider& in, const std::vector<std::string>& from) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 4:
      return long_text(in);
    case 0:
      if (!from.empty()) return from[in.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
      [[fallthrough]];
    case 1:
      return kWords[in.ConsumeIntegralInRange<size_t>(0, sizeof kWords / sizeof *kWords - 1)];
    default:
      return c_text(in, 600);
  }
}

void check_read_text(FuzzedDataProvider& in, const std::string& file, bool exists,
                     const char* section, const std::string& key) {
  const bool null_key = in.ConsumeIntegralInRange<int>(0, 15) == 0;
  const bool null_fallback = in.ConsumeBool();
  const std::string fallback = c_text(in, 40);
  int size = in.ConsumeIntegralInRange<int>(-1, 600);
  if (in.ConsumeBool()) size = INI_BUFFERSIZE;
  // Exactly `size` bytes, so that a byte written past them is caught.
  std::vector<char> out(size > 0 ? size : 1, '\x7f');
  trace("ini_read_text", section, key, null_key ? "(null key)" : "");
  const int n = ini_read_text(section, null_key ? nullptr : key.c_str(),
                              null_fallback ? nullptr : fallback.c_str(), out.data(), size,
                              folder().file.c_str());
  if (size <= 0 || null_key) {
    if (n != 0 || out[0] != '\x7f') fail("read with no room or no key touched its output");
    return;
  }
  std::string want;
  if (!exists || find_entry(pieces_of(file), section, key.c_str(), &want, size) < 0)
    want = copy_text(null_fallback ? "" : fallback, size, QUOTE_PLAIN);
  if (std::strlen(out.data()) != want.size() || want != out.data() ||
      n != static_cast<int>(want.size()))
    fail("ini_read_text delivered another text than the file holds");
}

void check_read_long(FuzzedDataProvider& in, const std::string& file, bool exists,
                     const char* section, const std::string& key) {
  const int32_t fallback = in.ConsumeIntegral<int32_t>();
  trace("ini_read_long", section, key, "");
  const int32_t got = ini_read_long(section, key.c_str(), fallback, folder().file.c_str());
  std::string text;
  if (!exists || find_entry(pieces_of(file), section, key.c_str(), &text, 64) < 0) text.clear();
  int32_t want = fallback;
  if (!text.empty()) {
    const int base = text.size() > 1 && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
    long long v = std::strtoll(text.c_str(), nullptr, base);
    want = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  }
  if (got != want) fail("ini_read_long gave another number than the text holds");
}

// Returns the file as the write left it.
std::string check_write(const std::string& old, bool exists, const char* section,
                        const std::string& key, const std::string& value) {
  std::string want = model_write(exists, old, section, key.c_str(), value.c_str());
  trace("ini_write_text", section, key, value.c_str());
  if (ini_write_text(section, key.c_str(), value.c_str(), folder().file.c_str()) != 1)
    fail("ini_write_text failed in a writable folder");
  std::string now;
  if (!read_file(folder().file, &now)) fail("the file is gone after a write");
  if (now != want && key[0] == '[')
    want = model_write(exists, old, section, key.c_str(), value.c_str(), false);
  if (now != want) trace_files(old, now, want);
  if (now != want) fail("the write changed other bytes than its key line");

  if (!plain_name(key) || !plain_section(section)) return now;
  char out[INI_BUFFERSIZE];
  ini_read_text(section, key.c_str(), "\x01missing", out, sizeof out, folder().file.c_str());
  std::string stored;
  if (find_entry(pieces_of(now), section, key.c_str(), &stored, INI_BUFFERSIZE) < 0)
    fail("a written key cannot be found");
  if (stored != out) fail("a written value reads back otherwise than the line says");
  if (tracing()) std::fprintf(stderr, "  reads back %s\n", shown(out).c_str());
  if (reads_back_whole(key, value) && value != out) fail("a written value does not read back");
  return now;
}

// Returns the file as the batch left it.
std::string check_batch(FuzzedDataProvider& in, const std::string& old, bool exists,
                        const Names& names) {
  // Up to four changes: enough for two keys of one section, a key named
  // twice and a new section in one batch.
  std::vector<Change> changes(in.ConsumeIntegralInRange<size_t>(1, 4));
  std::vector<bool> no_section(changes.size());
  bool plain = true;
  for (size_t i = 0; i < changes.size(); ++i) {
    no_section[i] = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    changes[i].section = no_section[i] ? "" : pick(in, names.sections);
    changes[i].key = pick(in, names.keys);
    changes[i].value = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? long_text(in) : c_text(in, 100);
    plain = plain && plain_name(changes[i].key) && plain_section(changes[i].section.c_str()) &&
            changes[i].section.find(']') == std::string::npos &&
            changes[i].value.find('\n') == std::string::npos;
  }
  std::vector<IniChange> batch;
  for (size_t i = 0; i < changes.size(); ++i)
    batch.push_back({no_section[i] ? nullptr : changes[i].section.c_str(), changes[i].key.c_str(),
                     changes[i].value.c_str()});
  if (tracing())
    for (const IniChange& c : batch) trace("ini_write_batch", c.SectionName, c.Key, c.Value);
  if (ini_write_batch(batch.data(), static_cast<int>(batch.size()), folder().file.c_str()) != 1)
    fail("ini_write_batch failed in a writable folder");
  std::string now;
  if (!read_file(folder().file, &now)) fail("the file is gone after a batch");
  if (changes.size() == 1) {
    // One change is one ini_write_text.
    const char* sec = batch[0].SectionName;
    std::string want = model_write(exists, old, sec, batch[0].Key, batch[0].Value);
    if (now != want && changes[0].key[0] == '[')
      want = model_write(exists, old, sec, batch[0].Key, batch[0].Value, false);
    if (now != want) trace_files(old, now, want);
    if (now != want) fail("a batch of one changed other bytes than its key line");
    return now;
  }
  if (!plain) return now;
  const std::string want = model_batch(exists, old, changes);
  if (now != want) trace_files(old, now, want);
  if (now != want) fail("a batch left another file than its writes one at a time");
  return now;
}

// The long write: the file its decimal text would give. Returns the file as
// the write left it.
std::string check_write_long(FuzzedDataProvider& in, const std::string& old, bool exists,
                             const char* section, const std::string& key) {
  const int32_t v = in.ConsumeIntegral<int32_t>();
  const std::string text = std::to_string(v);
  std::string want = model_write(exists, old, section, key.c_str(), text.c_str());
  trace("ini_write_long", section, key, text.c_str());
  if (ini_write_long(section, key.c_str(), v, folder().file.c_str()) != 1)
    fail("ini_write_long failed in a writable folder");
  std::string now;
  if (!read_file(folder().file, &now)) fail("the file is gone after a write");
  if (now != want && key[0] == '[')
    want = model_write(exists, old, section, key.c_str(), text.c_str(), false);
  if (now != want) trace_files(old, now, want);
  if (now != want) fail("ini_write_long wrote another file than its decimal text would");
  return now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Files of a few pieces and runs already hold every case of the line
  // syntax and of the copy in blocks (a line of two pieces and more, a
  // block flushed between pieces); longer ones only cost time.
  std::string file = in.ConsumeRandomLengthString(1536);
  // One byte says whether the file exists and whether a second call follows
  // the first: one call in two is enough for a write to meet what the
  // module itself wrote, and every call costs a dozen system calls.
  const int shape = in.ConsumeIntegralInRange<int>(0, 31);
  bool exists = shape % 16 != 0;
  const int steps = shape >= 16 ? 2 : 1;
  if (tracing()) std::fprintf(stderr, "file %s\n", exists ? shown(file).c_str() : "(none)");
  if (exists) write_file(folder().file, file);
  else unlink(folder().file.c_str()), file.clear();

  // Each call is checked against the model on the file the calls before it
  // left (so a write also meets the line ends and headers that the module
  // itself wrote), and a batch already makes several writes in one call.
  bool wrote = false;
  for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
    const Names names = names_of(file);
    const bool no_section = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    const std::string section = pick(in, names.sections);
    const std::string key = pick(in, names.keys);
    const char* sec = no_section ? nullptr : section.c_str();
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 5:
        file = check_batch(in, file, exists, names);
        exists = wrote = true;
        break;
      case 0:
        check_read_text(in, file, exists, sec, key);
        break;
      case 1:
        check_read_long(in, file, exists, sec, key);
        break;
      case 2:
      case 3: {
        std::string value = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? long_text(in) : c_text(in, 600);
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
          // An equal value must leave the file alone.
          std::string stored;
          if (exists && find_entry(pieces_of(file), sec, key.c_str(), &stored, INI_BUFFERSIZE) >= 0)
            value = stored;
        }
        file = check_write(file, exists, sec, key, value);
        exists = wrote = true;
        break;
      }
      default:
        file = check_write_long(in, file, exists, sec, key);
        exists = wrote = true;
        break;
    }
  }
  // Once per input that wrote: a temporary file left by any of the writes
  // is still there, as no later write removes another's, and reads make
  // none.
  if (wrote && folder().has_others()) fail("a write left its temporary file behind");
  return 0;
}
