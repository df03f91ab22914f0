// INI file access with fixed line buffers per call.
//
// Lines are read with fgets in pieces of at most INI_BUFFERSIZE - 1 bytes; a
// longer line arrives as several pieces, and every piece is looked at as a
// line of its own, except that a key line which is replaced or overwritten is
// always taken whole, up to its line end. Piece lengths are exact even when a
// line holds a zero byte (see read_piece), so the copy never loses bytes.
//
// A batch of changes is written with two passes over the file: the first
// reads it as the reader would, to learn which keys already hold their new
// values (then nothing is written) and where their lines are (a line that
// keeps its length is overwritten in place); the second writes a temporary
// file that holds the complete new content and then replaces the file by
// rename. The lines that stay as they were are never held in memory: the
// writer only counts the bytes of a pending run of such lines and, when the
// run must end, seeks back and copies it in one block (flush_cache).
#include "inifile/inifile.h"

#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The few system calls a safe rewrite needs and ISO C lacks: syncing the new
// copy to the disk before it replaces the file (or a crash right after the
// rename can leave an empty file behind on journaling file systems),
// creating the copy exclusively, and following a link to the file it names.
// This module depends on nothing else of the program's, so they are chosen
// here.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
static int sync_to_disk(FILE* f) {
  return _commit(_fileno(f));
}
static int process_id() {
  return _getpid();
}
// Null when the name is taken (errno EEXIST) or on any other failure.
static FILE* create_exclusive(const char* name, FILE* like) {
  (void)like;
  int fd = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}
static bool follow_links(const char* name, char* out, size_t size) {
  size_t len = strlen(name);
  if (len >= size) return false;
  memcpy(out, name, len + 1);
  return true;
}
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
static int sync_to_disk(FILE* f) {
  return fsync(fileno(f));
}
static int process_id() {
  return static_cast<int>(getpid());
}
// Creates name, never opening or following what is already there (a pipe,
// a link, a file), with the permissions of the file it is to replace when
// there is one. Null when the name is taken (errno EEXIST) or on failure.
static FILE* create_exclusive(const char* name, FILE* like) {
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (like && fstat(fileno(like), &st) == 0) fchmod(fd, st.st_mode & 07777);
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}
// Follows name through symbolic links to the name of the file they lead to,
// which need not exist yet (a link made before its file). False when the
// chain is too long or a name does not fit in size bytes.
static bool follow_links(const char* name, char* out, size_t size) {
  size_t len = strlen(name);
  if (len >= size) return false;
  memcpy(out, name, len + 1);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[4096];
    ssize_t n = readlink(out, link, sizeof link - 1);
    if (n < 0 || static_cast<size_t>(n) >= sizeof link - 1) return false;
    link[n] = '\0';
    // A relative link is relative to the folder that holds it.
    const char* slash = strrchr(out, '/');
    size_t keep = (link[0] == '/' || !slash) ? 0 : static_cast<size_t>(slash - out) + 1;
    if (keep + static_cast<size_t>(n) >= size) return false;
    memcpy(out + keep, link, static_cast<size_t>(n) + 1);
  }
  return false;
}
#endif

namespace {

constexpr int kPieceMax = INI_BUFFERSIZE - 1;  // the most bytes one fgets delivers
constexpr size_t kPathMax = 4096;              // a link's target may be longer than 511 bytes

bool is_blank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

const char* skip_leading(const char* s) {
  while (is_blank(*s)) ++s;
  return s;
}

// Compares n bytes without regard to ASCII letter case; other bytes, those of
// 128 and above included, must be equal. Independent of the process locale.
bool equal_nocase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads the next piece of a line into buffer. Returns its length in bytes, 0
// at the end of the file (or on a read error, which the caller tests with
// ferror). pos is the source position before the read and is advanced.
long read_piece(FILE* f, char* buffer, long* pos) {
  if (!fgets(buffer, INI_BUFFERSIZE, f)) return 0;
  // fgets stops after an LF, when the buffer is full or at the end of the
  // file. A piece that ends in LF or fills the buffer holds no zero byte, so
  // strlen is its length; only a short piece without LF (the last line, or a
  // zero byte inside) needs the file position, which costs a system call.
  long n = static_cast<long>(strlen(buffer));
  if (n < kPieceMax && (n == 0 || buffer[n - 1] != '\n')) n = ftell(f) - *pos;
  *pos += n;
  return n;
}

// Whether a piece of n bytes ends its line: fgets stops early only at an LF
// or at the end of the file, so only a full piece without LF goes on.
bool piece_ends_line(const char* buffer, long n) {
  return n < kPieceMax || buffer[n - 1] == '\n';
}

// Reads past the rest of a line whose first piece did not end it.
void skip_to_line_end(FILE* f, char* buffer, long* pos) {
  for (;;) {
    long n = read_piece(f, buffer, pos);
    if (n == 0 || piece_ends_line(buffer, n)) return;
  }
}

// A section header whose name is exactly section (length and case aside).
bool is_section_header(const char* line, const char* section) {
  const char* open = skip_leading(line);
  if (*open != '[') return false;
  const char* close = strrchr(open, ']');
  if (!close) return false;
  size_t len = static_cast<size_t>(close - open - 1);
  return len == strlen(section) && equal_nocase(open + 1, section, len);
}

// The separator of a key line: the first '=', or failing that the first ':'.
char* find_separator(char* line) {
  char* sep = strchr(line, '=');
  return sep ? sep : strchr(line, ':');
}

// Whether the key part of a line (first non-blank byte up to the separator,
// trailing blanks removed) is key. An empty key part matches nothing.
bool key_matches(const char* line, const char* sep, const char* key) {
  const char* start = skip_leading(line);
  const char* end = sep;
  while (end > start && is_blank(end[-1])) --end;
  size_t len = static_cast<size_t>(end - start);
  return len > 0 && len == strlen(key) && equal_nocase(start, key, len);
}

}  // namespace

// Bounded copy of source into dest: at most maxlen bytes, terminator included.
static void copy_text(char* dest, const char* source, size_t maxlen, IniQuote option) {
  // The assertion's text is the condition as written.
  // clang-format off
  assert(maxlen>0);
  // clang-format on
  assert(reinterpret_cast<uintptr_t>(dest) + maxlen <= reinterpret_cast<uintptr_t>(source) ||
         reinterpret_cast<uintptr_t>(source) + strlen(source) < reinterpret_cast<uintptr_t>(dest));
  if (option == QUOTE_ENQUOTE && maxlen <= 2) option = QUOTE_PLAIN;
  size_t n = 0;
  switch (option) {
    case QUOTE_PLAIN:
      while (n < maxlen - 1 && source[n]) {
        dest[n] = source[n];
        ++n;
      }
      break;
    case QUOTE_UNESCAPE:
      while (n < maxlen - 1 && *source) {
        if ((source[0] == '"' || source[0] == '\\') && source[1] == '"') ++source;
        dest[n++] = *source++;
      }
      break;
    case QUOTE_ENQUOTE:
      dest[n++] = '"';
      while (n < maxlen - 2 && *source) {
        if (*source == '"') {
          // The escape pair is written whole or not at all.
          if (n >= maxlen - 3) break;
          dest[n++] = '\\';
        }
        dest[n++] = *source++;
      }
      dest[n++] = '"';
      break;
  }
  dest[n] = '\0';
}

// Cuts a trailing comment, trailing blanks and enclosing double quotes off the
// value text in place. Returns where the value starts; *option tells whether
// the copy must undo the escapes that quoting brought.
static char* clean_value(char* string, IniQuote* option) {
  char* p = string;
  if (*p != ';' && *p != '#') {
    bool quoted = false;
    while (*p) {
      if ((p[0] == '"' || p[0] == '\\') && p[1] == '"') {
        p += 2;  // an escaped quote neither opens nor closes
      } else {
        if (*p == '"') quoted = !quoted;
        ++p;
      }
      if (!quoted && (*p == ';' || *p == '#')) break;
    }
  }
  *p = '\0';
  while (p > string && is_blank(p[-1])) *--p = '\0';
  *option = QUOTE_PLAIN;
  if (p > string && string[0] == '"' && p[-1] == '"') {
    if (p - string >= 2) p[-1] = '\0';
    *option = QUOTE_UNESCAPE;
    return string + 1;
  }
  return string;
}

// Searches the open file from its position for Key in SectionName and copies
// its cleaned value into Out. When mark is given it receives the position of
// the start of the key's line. On success the file is left after the whole
// key line, however many pieces it took, so that the writer can measure it.
static bool find_entry(FILE* file, const char* SectionName, const char* Key, char* Out, int OutSize,
                       long* mark) {
  char buffer[INI_BUFFERSIZE];
  long pos = ftell(file);
  if (SectionName && *SectionName) {
    for (;;) {
      if (read_piece(file, buffer, &pos) == 0) return false;
      if (is_section_header(buffer, SectionName)) break;
    }
  }
  for (;;) {
    if (mark) *mark = pos;
    long n = read_piece(file, buffer, &pos);
    if (n == 0) return false;
    const char* first = skip_leading(buffer);
    if (*first == '[') return false;  // the section ended without the key
    char* sep = find_separator(buffer);
    if (!sep || *first == ';' || *first == '#') continue;
    if (!key_matches(buffer, sep, Key)) continue;
    bool ends = piece_ends_line(buffer, n);  // before clean_value cuts the piece
    IniQuote option;
    char* value = clean_value(const_cast<char*>(skip_leading(sep + 1)), &option);
    copy_text(Out, value, static_cast<size_t>(OutSize), option);
    if (!ends) skip_to_line_end(file, buffer, &pos);
    return true;
  }
}

// Formats the key line into buffer (at most 511 bytes with its CR LF) and
// writes it to file when one is given. Returns the line's length, or -1 when
// the write failed.
static int write_key_line(char* buffer, const char* Key, const char* Value, FILE* file) {
  size_t vlen = strlen(Value);
  bool quote = strpbrk(Value, ";#\"") != nullptr || (vlen > 0 && Value[vlen - 1] == ' ');
  copy_text(buffer, Key, INI_BUFFERSIZE - 3, QUOTE_PLAIN);  // at most 508 bytes
  size_t klen = strlen(buffer);
  buffer[klen] = '=';
  copy_text(buffer + klen + 1, Value, INI_BUFFERSIZE - 3 - klen,
            quote ? QUOTE_ENQUOTE : QUOTE_PLAIN);
  strcat(buffer, "\r\n");
  size_t len = strlen(buffer);
  if (file && fwrite(buffer, 1, len, file) != len) return -1;
  return static_cast<int>(len);
}

// Formats a section header into buffer (at most 511 bytes with its CR LF)
// and writes it to file when one is given. Returns the line's length, or -1
// when the write failed.
static int write_section_line(char* buffer, const char* SectionName, FILE* file) {
  buffer[0] = '[';
  copy_text(buffer + 1, SectionName, INI_BUFFERSIZE - 4, QUOTE_PLAIN);  // at most 507 bytes
  strcat(buffer, "]\r\n");
  size_t len = strlen(buffer);
  if (file && fwrite(buffer, 1, len, file) != len) return -1;
  return static_cast<int>(len);
}

namespace {

bool same_name(const char* a, const char* b) {
  size_t n = strlen(a);
  return n == strlen(b) && equal_nocase(a, b, n);
}

// One distinct key of a batch: the last mention's spelling and value, at the
// place of its first mention, and what the check of the stored file found.
struct Target {
  const char* key;
  const char* value;
  int section;      // index into Batch::sections
  bool found;       // the reader finds the key in the stored file ...
  bool equal;       // ... with the new value already
  long line_start;  // where the reader's line of it starts, when found
  long line_end;    // where that line ends, -1 while not known
  bool done;        // the rewrite has dealt with it
};

enum class Region { kAhead, kInside, kPassed };

// One distinct section of a batch, in the order of first mention. Its keys
// are looked for from its first header up to the next line that starts with
// '['; the keys before the first header form the section named "".
struct Section {
  const char* name;
  Region region;
};

struct Batch {
  Target targets[INI_BATCH_MAX];
  Section sections[INI_BATCH_MAX];
  int target_count = 0;
  int section_count = 0;
  int inside = -1;  // the section whose keys the scan is among, or -1

  // Gathers the distinct sections and keys of the changes.
  void plan(const IniChange* changes, int count) {
    for (int i = 0; i < count; ++i) {
      const char* name = changes[i].SectionName ? changes[i].SectionName : "";
      int s = 0;
      while (s < section_count && !same_name(sections[s].name, name)) ++s;
      if (s == section_count) sections[section_count++] = {name, Region::kAhead};
      int t = 0;
      while (t < target_count &&
             (targets[t].section != s || !same_name(targets[t].key, changes[i].Key)))
        ++t;
      if (t == target_count) targets[target_count++] = {nullptr, nullptr, s, false, false, 0, -1, false};
      targets[t].key = changes[i].Key;
      targets[t].value = changes[i].Value;
    }
  }

  // Back to the start of the file, where only the keys before the first
  // header are among their section's.
  void start() {
    inside = -1;
    for (int s = 0; s < section_count; ++s) {
      sections[s].region = *sections[s].name ? Region::kAhead : Region::kInside;
      if (!*sections[s].name) inside = s;
    }
  }

  // A piece that starts with '[': it ends the open section's keys, and when
  // it is the first header of a section ahead, that section's keys follow.
  // Returns the section it ended, or -1.
  int cross(const char* piece) {
    int ended = inside;
    if (inside >= 0) sections[inside].region = Region::kPassed;
    inside = -1;
    for (int s = 0; s < section_count; ++s) {
      if (sections[s].region == Region::kAhead && is_section_header(piece, sections[s].name)) {
        sections[s].region = Region::kInside;
        inside = s;
        break;
      }
    }
    return ended;
  }

  // The key of the open section that a key line names and that is still to
  // be looked at (not found yet when checking, not done when rewriting), or -1.
  int target_of(const char* piece, const char* sep, bool checking) const {
    for (int t = 0; t < target_count; ++t) {
      const Target& k = targets[t];
      if (k.section != inside || (checking ? k.found : k.done)) continue;
      if (key_matches(piece, sep, k.key)) return t;
    }
    return -1;
  }
};

// Whether the value of a key line, as the reader delivers it, is `value`; a
// comment line never is. Cleans the piece in place.
bool stored_value_is(char* piece, char* sep, const char* value) {
  const char* first = skip_leading(piece);
  if (*first == ';' || *first == '#') return false;
  IniQuote option;
  char* stored = clean_value(const_cast<char*>(skip_leading(sep + 1)), &option);
  char text[INI_BUFFERSIZE];
  copy_text(text, stored, sizeof text, option);
  return strcmp(text, value) == 0;
}

// Reads the stored file once as ini_read_text would for every key of the
// batch: whether its value is already the new one, and where its line lies.
// Returns how many keys must change.
int check_stored(FILE* f, Batch& b, char* buffer) {
  b.start();
  long pos = 0;
  for (;;) {
    const long start = pos;
    const long n = read_piece(f, buffer, &pos);
    const bool ends = n == 0 || piece_ends_line(buffer, n);
    const char* first = n > 0 ? skip_leading(buffer) : "";  // at the end the buffer is stale
    if (*first == '[') {
      b.cross(buffer);
    } else if (n > 0 && b.inside >= 0 && *first != ';' && *first != '#') {
      char* sep = find_separator(buffer);
      const int t = sep ? b.target_of(buffer, sep, true) : -1;
      if (t >= 0) {
        Target& k = b.targets[t];
        k.found = true;
        k.line_start = start;
        k.equal = stored_value_is(buffer, sep, k.value);
      }
    }
    // A found line ends with the first piece that ends a line (or the file).
    for (int t = 0; ends && t < b.target_count; ++t)
      if (b.targets[t].found && b.targets[t].line_end < 0) b.targets[t].line_end = pos;
    if (n == 0) break;
  }
  int changing = 0;
  for (int t = 0; t < b.target_count; ++t) changing += b.targets[t].equal ? 0 : 1;
  return changing;
}

// When the one key that changes keeps the length of its line, the line is
// overwritten in the file itself. Returns -1 when it does not, else 1 when
// written and 0 when not.
int overwrite_in_place(const Batch& b, const char* target) {
  const Target* k = b.targets;
  while (k->equal) ++k;
  char line[INI_BUFFERSIZE];
  const int len = write_key_line(line, k->key, k->value, nullptr);
  if (!k->found || k->line_end < 0 || len != k->line_end - k->line_start) return -1;
  FILE* f = fopen(target, "r+b");
  if (!f) return 0;
  bool ok = fseek(f, k->line_start, SEEK_SET) == 0 &&
            fwrite(line, 1, static_cast<size_t>(len), f) == static_cast<size_t>(len);
  if (fclose(f) != 0) ok = false;
  return ok ? 1 : 0;
}

// How the output would be cut into runs if it were read back as a source:
// the length of its last run, counted from a starting point and chunked as
// join() chunks a source, and the output's last two bytes. A line appended
// at the end is preceded by CR LF unless that run is longer than 2 bytes
// and ends in CR LF.
struct RunTail {
  long run = 0;
  char last[2] = {0, 0};

  void reset() { run = 0; }
  // One piece of n bytes whose last two bytes are a and z (a unused for 1).
  void add(long n, char a, char z) {
    if (run + n > kPieceMax) run = 0;
    run += n;
    last[0] = n >= 2 ? a : last[1];
    last[1] = z;
  }
  // Text the writer made, taken in the pieces a reader would see.
  void add_text(const char* text, size_t len) {
    while (len > 0) {
      size_t n = 0;
      while (n < len && n < static_cast<size_t>(kPieceMax))
        if (text[n++] == '\n') break;
      add(static_cast<long>(n), n >= 2 ? text[n - 2] : 0, text[n - 1]);
      text += n;
      len -= n;
    }
  }
  bool ends_in_crlf() const { return run > 2 && last[0] == '\r' && last[1] == '\n'; }
};

// The state of one rewrite: the source (null when there was no file), the
// temporary file, the line buffer, the source position and the pending run
// of unchanged bytes that starts at run_start and is run_len bytes long
// (never more than one piece's worth). pos is always where the source stands.
struct Rewrite {
  FILE* source;
  FILE* output;
  char* buffer;
  long pos = 0;
  long run_start = 0;
  long run_len = 0;
  bool ok = true;
  bool fresh;          // there was no file: no line end before the first line
  bool wrote = false;  // anything reached the output
  RunTail all;         // the output's runs from its start
  RunTail region;      // its runs from the header of the open section

  Rewrite(FILE* src, FILE* out, char* buf) : source(src), output(out), buffer(buf), fresh(!src) {}

  // The next piece of the source, read at *start; 0 at the end of the file
  // or once anything failed.
  long next(long* start) {
    *start = pos;
    if (!ok || !source) return 0;
    return read_piece(source, buffer, &pos);
  }

  void seek(long to) {
    if (ok && pos != to && fseek(source, to, SEEK_SET) != 0) ok = false;
    pos = to;
  }

  // Adds the piece of n bytes read at start, whose last bytes are a and z,
  // to the pending run. A run that would grow past one piece's worth is
  // flushed first; the piece then starts the next run.
  void join(long start, long n, char a, char z) {
    if (run_len + n > kPieceMax) flush_before(start, n);
    run_len += n;
    all.add(n, a, z);
    region.add(n, a, z);
  }

  // Starts an empty pending run at the current position.
  void restart() {
    run_start = pos;
    run_len = 0;
  }

  // Copies the pending run to the output in one write, re-read from the
  // source (through the line buffer), and starts a new run where it ended.
  void flush_cache() {
    if (run_len == 0 || !ok) return;
    size_t len = static_cast<size_t>(run_len);
    seek(run_start);
    if (!ok || fread(buffer, 1, len, source) != len || fwrite(buffer, 1, len, output) != len)
      ok = false;
    wrote = true;
    pos = run_start + run_len;
    restart();
  }

  // Flushes the run before the piece of n bytes read at start, and stands
  // after that piece again.
  void flush_before(long start, long n) {
    flush_cache();
    seek(start + n);
    run_start = start;
  }

  // Writes text of the writer's own.
  void emit(const char* text, size_t len) {
    if (ok && fwrite(text, 1, len, output) != len) ok = false;
    wrote = true;
    all.add_text(text, len);
    region.add_text(text, len);
  }

  void emit_key_line(const char* key, const char* value) {
    char line[INI_BUFFERSIZE];
    emit(line, static_cast<size_t>(write_key_line(line, key, value, nullptr)));
  }

  void emit_section_line(const char* name) {
    char line[INI_BUFFERSIZE];
    emit(line, static_cast<size_t>(write_section_line(line, name, nullptr)));
  }

  // The line end before a line appended after `tail`, unless it ends in one.
  void separate(const RunTail& tail) {
    if (fresh && !wrote) return;
    if (!tail.ends_in_crlf()) emit("\r\n", 2);
  }
};

// Writes the keys of a section that are still to be written.
void put_pending(Rewrite& w, Batch& b, int section) {
  for (int t = 0; t < b.target_count; ++t) {
    Target& k = b.targets[t];
    if (k.section != section || k.done) continue;
    w.emit_key_line(k.key, k.value);
    k.done = true;
  }
}

bool has_pending(const Batch& b, int section) {
  for (int t = 0; t < b.target_count; ++t)
    if (b.targets[t].section == section && !b.targets[t].done) return true;
  return false;
}

// The key line at start (n bytes read) names key t: a line that already
// holds the value is copied, any other is replaced by the new line, whole,
// however many pieces it takes.
void settle_key_line(Rewrite& w, Target& k, long start, long n, char* sep, char a, char z) {
  k.done = true;
  const bool ends = piece_ends_line(w.buffer, n);  // before the piece is cleaned
  if (stored_value_is(w.buffer, sep, k.value)) {
    w.join(start, n, a, z);
    return;
  }
  w.flush_before(start, n);
  if (w.ok && !ends) skip_to_line_end(w.source, w.buffer, &w.pos);
  w.emit_key_line(k.key, k.value);
  w.restart();
}

// Copies the source to the output with the batch's lines in their places;
// keys missing from a section go just before the line that ends it.
void copy_with_changes(Rewrite& w, Batch& b) {
  b.start();
  long start = 0;
  long n = 0;
  while ((n = w.next(&start)) != 0) {
    // The run's flush reuses the buffer: its piece's last bytes are kept.
    const char a = n >= 2 ? w.buffer[n - 2] : 0;
    const char z = w.buffer[n - 1];
    if (*skip_leading(w.buffer) == '[') {
      const int ended = b.cross(w.buffer);
      if (ended >= 0 && has_pending(b, ended)) {
        w.flush_before(start, n);
        put_pending(w, b, ended);
      }
      w.join(start, n, a, z);
      if (b.inside >= 0) w.region.reset();
      continue;
    }
    char* sep = b.inside >= 0 ? find_separator(w.buffer) : nullptr;
    const int t = sep ? b.target_of(w.buffer, sep, false) : -1;
    if (t >= 0) {
      settle_key_line(w, b.targets[t], start, n, sep, a, z);
    } else {
      w.join(start, n, a, z);
    }
  }
}

// Ends the output: the keys still missing from the section that ends the
// file follow its last line, then each section the file lacks, with its
// header and its keys.
void append_missing(Rewrite& w, Batch& b) {
  w.flush_cache();
  if (b.inside >= 0 && has_pending(b, b.inside)) {
    w.separate(w.region);
    put_pending(w, b, b.inside);
  }
  for (int s = 0; s < b.section_count; ++s) {
    if (b.sections[s].region != Region::kAhead) continue;
    w.separate(w.all);
    w.emit_section_line(b.sections[s].name);
    put_pending(w, b, s);
  }
}

// Opens a new temporary file beside target and leaves its name in name:
// target, '~' and the process id, then a count while the name is taken.
FILE* create_temp_beside(const char* target, FILE* like, char* name, size_t size) {
  const int pid = process_id();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int len = attempt == 0 ? snprintf(name, size, "%s~%d", target, pid)
                                 : snprintf(name, size, "%s~%d-%d", target, pid, attempt);
    if (len < 0 || static_cast<size_t>(len) >= size) return nullptr;
    errno = 0;
    FILE* f = create_exclusive(name, like);
    if (f || errno != EEXIST) return f;
  }
  return nullptr;
}

// Replaces the file by its new copy: everything written must have reached
// the disk before the rename, which replaces the old file in one step, so
// that a crash at any moment leaves either the old or the new content. Any
// failure drops the copy and keeps the old file.
bool finish_rewrite(Rewrite& w, const char* temp_name, const char* target) {
  bool ok = w.ok && (!w.source || !ferror(w.source)) && !ferror(w.output);
  ok = ok && fflush(w.output) == 0 && sync_to_disk(w.output) == 0;
  if (fclose(w.output) != 0) ok = false;
  if (w.source) fclose(w.source);
  if (ok && rename(temp_name, target) != 0) ok = false;
  if (!ok) remove(temp_name);
  return ok;
}

}  // namespace

int ini_read_text(const char* SectionName, const char* Key, const char* Fallback, char* Out,
                  int OutSize, const char* Filename) {
  if (OutSize <= 0 || !Key || !Out) return 0;
  FILE* f = Filename ? fopen(Filename, "rb") : nullptr;
  if (f) {
    bool found = find_entry(f, SectionName, Key, Out, OutSize, nullptr);
    fclose(f);
    if (found) return static_cast<int>(strlen(Out));
  }
  copy_text(Out, Fallback ? Fallback : "", static_cast<size_t>(OutSize), QUOTE_PLAIN);
  return static_cast<int>(strlen(Out));
}

int32_t ini_read_long(const char* SectionName, const char* Key, int32_t Fallback,
                      const char* Filename) {
  if (!Key) return Fallback;
  char text[64];
  int len = ini_read_text(SectionName, Key, "", text, sizeof text, Filename);
  if (len == 0) return Fallback;
  int base = (len > 1 && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
  long v = strtol(text, nullptr, base);
  // A long may be wider than 32 bits; out-of-range values saturate either way.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int ini_write_long(const char* SectionName, const char* Key, int32_t Value, const char* Filename) {
  char text[32];
  snprintf(text, sizeof text, "%" PRId32, Value);
  return ini_write_text(SectionName, Key, text, Filename);
}

int ini_write_text(const char* SectionName, const char* Key, const char* Value,
                   const char* Filename) {
  assert(Filename != NULL);
  assert(Key != NULL);
  assert(Value != NULL);
  const IniChange change = {SectionName, Key, Value};
  return ini_write_batch(&change, 1, Filename);
}

int ini_write_batch(const IniChange* changes, int count, const char* Filename) {
  assert(Filename != NULL);
  if (count <= 0) return 1;
  assert(changes != NULL);
  if (count > INI_BATCH_MAX) return 0;
  for (int i = 0; i < count; ++i) {
    assert(changes[i].Key != NULL);
    assert(changes[i].Value != NULL);
  }
  // A link is followed to the file it names, which is the one rewritten.
  char target[kPathMax];
  if (!follow_links(Filename, target, sizeof target)) return 0;
  Batch batch;
  batch.plan(changes, count);
  char buffer[INI_BUFFERSIZE];

  FILE* source = fopen(target, "rb");
  if (source) {
    const int changing = check_stored(source, batch, buffer);
    const int in_place = changing == 1 ? overwrite_in_place(batch, target) : -1;
    if (changing == 0 || in_place >= 0) {
      fclose(source);
      return changing == 0 ? 1 : in_place;
    }
    rewind(source);
  }
  char temp_name[kPathMax + 32];
  FILE* output = create_temp_beside(target, source, temp_name, sizeof temp_name);
  if (!output) {
    if (source) fclose(source);
    return 0;
  }
  Rewrite w(source, output, buffer);
  copy_with_changes(w, batch);
  append_missing(w, batch);
  return finish_rewrite(w, temp_name, target) ? 1 : 0;
}

int ini_create(const char* Content, size_t Length, const char* Filename) {
  assert(Filename != NULL);
  assert(Content != NULL);
  char target[kPathMax];
  if (!follow_links(Filename, target, sizeof target)) return 0;
  struct stat st;
  if (stat(target, &st) == 0) return 1;  // without opening it: it may be a pipe
  char temp_name[kPathMax + 32];
  FILE* output = create_temp_beside(target, nullptr, temp_name, sizeof temp_name);
  if (!output) return 0;
  Rewrite w(nullptr, output, nullptr);
  w.emit(Content, Length);
  return finish_rewrite(w, temp_name, target) ? 1 : 0;
}
