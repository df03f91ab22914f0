// INI file access: reads and changes single values of an INI file without
// ever holding the file in memory.
//
// Every call opens the file by name, works line by line with fixed
// INI_BUFFERSIZE buffers, and closes the file before it returns; nothing is
// cached between calls. Section and key names match without regard to ASCII
// letter case and must match in length. Texts are narrow byte strings; files
// are opened in binary mode, so line ends are the bytes that they are. Lines
// the module writes end in CR LF; lines it does not change are copied byte
// for byte. The module uses nothing else of Glyphwick's.
//
// Writing: ini_write_batch sets several keys with one read of the file and at
// most one rewrite; ini_write_text is a batch of one. When the only line that
// changes keeps its length, it is overwritten in place; otherwise the whole
// new content goes to a temporary file beside the file, which is synced to
// disk and renamed over the file, so that a process killed at any moment
// leaves the old content or the new, whole. The temporary file is created
// exclusively under a name of its own (the file name, '~' and the process
// id, then a count while that name is taken): whatever already has such a
// name, a pipe, a link or a file left by a save that was cut off, is neither
// opened nor followed. A file name that is a symbolic link is followed to
// the file it names, which is the one rewritten: the link stays a link. On
// any failure the file stays as it was and no temporary file is left.
#pragma once

#include <cstddef>
#include <cstdint>

enum { INI_BUFFERSIZE = 512 };

enum IniQuote { QUOTE_PLAIN = 0, QUOTE_ENQUOTE = 1, QUOTE_UNESCAPE = 2 };

/// Copies the value of Key in SectionName (null or "" for the keys before the
/// first section) into Out, or Fallback (null: "") when it is missing or the
/// file cannot be read. Returns the length left in Out; 0 without touching
/// Out when OutSize <= 0 or Key or Out is null.
int ini_read_text(const char* SectionName, const char* Key, const char* Fallback, char* Out,
                  int OutSize, const char* Filename);

/// The value of Key as a number (decimal, or hexadecimal with a 0x prefix);
/// Fallback when the key is missing, empty or Key is null.
int32_t ini_read_long(const char* SectionName, const char* Key, int32_t Fallback,
                      const char* Filename);

/// Sets Key in SectionName to Value, adding key or section when missing.
/// Returns 1 when the value is in the file, 0 when it could not be written
/// (the file is then unchanged). Filename, Key and Value must not be null.
int ini_write_text(const char* SectionName, const char* Key, const char* Value,
                   const char* Filename);

/// One value of a batch: Key in SectionName (null or "" for the keys before
/// the first section header) is to become Value. The texts stay the
/// caller's; Key and Value must not be null.
struct IniChange {
  const char* SectionName;
  const char* Key;
  const char* Value;
};

/// The most changes one batch takes.
enum { INI_BATCH_MAX = 32 };

/// Sets every change of changes[0..count) with one rewrite of Filename: 1
/// when all values are in the file, 0 when it could not be written (then
/// nothing changed) or count exceeds INI_BATCH_MAX. Values equal to the
/// stored ones are left as they are; when all are, nothing is written. A
/// key named twice takes its last value at the place of its first mention.
/// The file becomes what writing the changes one at a time gives, in the
/// order of where they land in it: replaced and inserted lines first, then
/// keys appended to the section that ends the file, then new sections in the
/// order of their first mention (for keys and values without line ends).
int ini_write_batch(const IniChange* changes, int count, const char* Filename);

/// Creates Filename holding the Length bytes of Content, written as every
/// rewrite is (a temporary file, synced, renamed), unless something of that
/// name exists. Returns 1 when the file is there, 0 when it could not be
/// written (then no file is left).
int ini_create(const char* Content, size_t Length, const char* Filename);

/// ini_write_text with Value written as signed decimal text.
int ini_write_long(const char* SectionName, const char* Key, int32_t Value, const char* Filename);
