// INI file access with one fixed line buffer per call.
//
// Lines are read with fgets in pieces of at most INI_BUFFERSIZE - 1 bytes; a
// longer line arrives as several pieces, and every piece is looked at as a
// line of its own, except that a key line which is replaced or overwritten is
// always taken whole, up to its line end. Piece lengths are exact even when a
// line holds a zero byte (see read_piece), so the copy never loses bytes.
//
// A change that cannot be made in place is written to a temporary file that
// holds the complete new content and then replaces the file by rename. The
// lines that stay as they were are never held in memory: the writer only
// counts the bytes of a pending run of such lines and, when the run must end,
// seeks back and copies it in one block (flush_cache).
#include "inifile/inifile.h"

#include <cassert>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The temporary file must be on the disk before it replaces the settings, or
// a crash right after the rename can leave an empty file behind on journaling
// file systems. ISO C has no call for that and this module depends on nothing
// else of the program's, so the one system call it needs is chosen here.
#ifdef _WIN32
#include <io.h>
static int sync_to_disk(FILE* f) {
  return _commit(_fileno(f));
}
#else
#include <unistd.h>
static int sync_to_disk(FILE* f) {
  return fsync(fileno(f));
}
#endif

namespace {

constexpr int kPieceMax = INI_BUFFERSIZE - 1;  // the most bytes one fgets delivers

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

// Formats and writes a section header; false when the write failed.
static bool write_section_line(char* buffer, const char* SectionName, FILE* file) {
  buffer[0] = '[';
  copy_text(buffer + 1, SectionName, INI_BUFFERSIZE - 4, QUOTE_PLAIN);  // at most 507 bytes
  strcat(buffer, "]\r\n");
  size_t len = strlen(buffer);
  return fwrite(buffer, 1, len, file) == len;
}

namespace {

// The state of one rewrite: the source, the temporary file, the line buffer,
// the source position and the pending run of unchanged bytes that starts at
// run_start and is run_len bytes long (never more than one piece's worth).
// pos is always where the source stands.
struct Rewrite {
  FILE* source;
  FILE* output;
  char* buffer;
  long pos;
  long run_start;
  long run_len;
  bool ok;

  // The next piece of the source, read at *start; 0 at the end of the file
  // or once anything failed.
  long next(long* start) {
    *start = pos;
    if (!ok) return 0;
    return read_piece(source, buffer, &pos);
  }

  void seek(long to) {
    if (ok && pos != to && fseek(source, to, SEEK_SET) != 0) ok = false;
    pos = to;
  }

  // Adds the piece of n bytes read at start to the pending run. A run that
  // would grow past one piece's worth is flushed first; the piece then starts
  // the next run.
  void join(long start, long n) {
    if (run_len + n > kPieceMax) {
      flush_cache();
      seek(start + n);
    }
    run_len += n;
  }

  // Starts an empty pending run at the current position.
  void restart() {
    run_start = pos;
    run_len = 0;
  }

  void put(const char* text) {
    size_t len = strlen(text);
    if (ok && fwrite(text, 1, len, output) != len) ok = false;
  }

  void put_key_line(const char* Key, const char* Value) {
    if (ok && write_key_line(buffer, Key, Value, output) < 0) ok = false;
  }

  // Copies the pending run to the output in one write, re-read from the
  // source, and starts a new run where it ended. Reports whether the run was
  // longer than 2 bytes and ended in CR LF.
  bool flush_cache() {
    if (run_len == 0 || !ok) return false;
    size_t len = static_cast<size_t>(run_len);
    seek(run_start);
    if (!ok || fread(buffer, 1, len, source) != len || fwrite(buffer, 1, len, output) != len) {
      ok = false;
      return false;
    }
    pos = run_start + run_len;
    restart();
    return len > 2 && buffer[len - 2] == '\r' && buffer[len - 1] == '\n';
  }
};

}  // namespace

// Replaces the file by its new copy: everything written must have reached the
// disk before the rename, which replaces the old file in one step, so that a
// crash at any moment leaves either the old or the new content. Any failure
// drops the copy and keeps the old file.
static int finish_rewrite(Rewrite& w, const char* temp_name, const char* Filename) {
  bool ok = w.ok && !ferror(w.source) && !ferror(w.output);
  ok = ok && fflush(w.output) == 0 && sync_to_disk(w.output) == 0;
  if (fclose(w.output) != 0) ok = false;
  fclose(w.source);
  if (ok && rename(temp_name, Filename) != 0) ok = false;
  if (!ok) remove(temp_name);
  return ok ? 1 : 0;
}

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
  char buffer[INI_BUFFERSIZE];
  bool has_section = SectionName && *SectionName;

  FILE* source = fopen(Filename, "rb");
  if (!source) {
    // A new file: a half-written one is removed again, so that a failure
    // leaves no file, as there was none before.
    FILE* out = fopen(Filename, "wb");
    if (!out) return 0;
    bool ok = !has_section || write_section_line(buffer, SectionName, out);
    ok = ok && write_key_line(buffer, Key, Value, out) >= 0;
    if (fclose(out) != 0) ok = false;
    if (!ok) remove(Filename);
    return ok ? 1 : 0;
  }

  char found[INI_BUFFERSIZE];
  long line_start = 0;
  if (find_entry(source, SectionName, Key, found, sizeof found, &line_start)) {
    if (strcmp(found, Value) == 0) {
      fclose(source);
      return 1;
    }
    // find_entry left the source after the whole old line, however long, so
    // the lengths compare whole lines and never a first piece alone.
    long line_end = ftell(source);
    int len = write_key_line(buffer, Key, Value, nullptr);
    if (line_end >= 0 && len == line_end - line_start) {
      fclose(source);
      FILE* f = fopen(Filename, "r+b");
      if (!f) return 0;
      bool ok = fseek(f, line_start, SEEK_SET) == 0 &&
                fwrite(buffer, 1, static_cast<size_t>(len), f) == static_cast<size_t>(len);
      if (fclose(f) != 0) ok = false;
      return ok ? 1 : 0;
    }
  }

  rewind(source);
  char temp_name[INI_BUFFERSIZE];
  copy_text(temp_name, Filename, sizeof temp_name, QUOTE_PLAIN);
  size_t name_len = strlen(temp_name);
  if (name_len > 0) temp_name[name_len - 1] = '~';
  FILE* output = fopen(temp_name, "wb");
  if (!output) {
    fclose(source);
    return 0;
  }
  Rewrite w{source, output, buffer, 0, 0, 0, true};
  long start = 0;
  long n = 0;

  if (has_section) {
    for (;;) {
      n = w.next(&start);
      if (n == 0) {
        if (!w.flush_cache()) w.put("\r\n");
        if (w.ok && !write_section_line(buffer, SectionName, output)) w.ok = false;
        w.put_key_line(Key, Value);
        return finish_rewrite(w, temp_name, Filename);
      }
      bool header = is_section_header(buffer, SectionName);
      w.join(start, n);
      if (header) break;
    }
  }

  w.flush_cache();  // everything up to and including the section header
  for (;;) {
    n = w.next(&start);
    if (n == 0) {
      if (!w.flush_cache()) w.put("\r\n");
      w.put_key_line(Key, Value);
      return finish_rewrite(w, temp_name, Filename);
    }
    if (*skip_leading(buffer) == '[') {
      // The section ends without the key: it goes before the next header,
      // which starts the run of the rest.
      w.flush_cache();
      w.put_key_line(Key, Value);
      w.seek(start + n);
      w.run_start = start;
      w.run_len = n;
      break;
    }
    char* sep = find_separator(buffer);
    if (sep && key_matches(buffer, sep, Key)) {
      // The old line goes whole, every piece of it, not only the first.
      bool ends = piece_ends_line(buffer, n);
      w.flush_cache();
      w.seek(start + n);
      if (w.ok && !ends) skip_to_line_end(source, buffer, &w.pos);
      w.put_key_line(Key, Value);
      w.restart();
      break;
    }
    w.join(start, n);
  }

  // The rest of the file is copied as it is.
  while ((n = w.next(&start)) != 0) w.join(start, n);
  w.flush_cache();
  return finish_rewrite(w, temp_name, Filename);
}
